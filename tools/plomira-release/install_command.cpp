// plomira-release install: installs a local release archive over a bundle exactly as the program's
// update does (administrator prompt included), without the relaunch.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command.hpp"
#include "ports/privileged_runner.hpp"
#include "update/install.hpp"

namespace plomira::release_tool {
namespace {

namespace fs = std::filesystem;

int run_install(std::span<const std::string_view> args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: plomira-release install ARCHIVE BUNDLE_PATH\n");
    return 1;
  }
  std::ifstream file{fs::path(args[0]), std::ios::binary};
  if (!file) {
    std::printf("%.*s: cannot be read\n", static_cast<int>(args[0].size()), args[0].data());
    return 1;
  }
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>()};
  // The swap and the administrator's command need an absolute path without a trailing slash.
  fs::path bundle = fs::absolute(fs::path(args[1])).lexically_normal();
  if (!bundle.has_filename()) bundle = bundle.parent_path();

  const auto administrator = ports::create_privileged_runner();
  // The maker installs whatever version the archive holds; without a name in its Info.plist the
  // bundle's executable is the program's usual one.
  const update::ExpectedBundle expected{.executable_name = "plomira-planner", .version = {}};
  auto installed =
      update::install_update(std::as_bytes(std::span(bytes)), bundle, expected, *administrator);
  if (!installed) {
    std::printf("%s\n", installed.error().text.c_str());
    return 1;
  }
  std::printf("OK\n");
  return 0;
}

const bool registered = register_command("install", "ARCHIVE BUNDLE_PATH", run_install);

}  // namespace
}  // namespace plomira::release_tool
