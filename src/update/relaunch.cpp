#include "update/relaunch.hpp"

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "app/log.hpp"
#include "update/child_process.hpp"

namespace plomira::update {
namespace {

struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

// A plain file name: anything that could point elsewhere counts as no name at all.
bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<std::string> bundle_executable_name(const std::filesystem::path& info_plist) {
  std::ifstream file(info_plist, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  plist_t parsed = nullptr;
  plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &parsed);
  const Plist root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  plist_t value = plist_dict_get_item(root.get(), "CFBundleExecutable");
  if (value == nullptr || plist_get_node_type(value) != PLIST_STRING) return std::nullopt;
  char* text = nullptr;
  plist_get_string_val(value, &text);
  if (text == nullptr) return std::nullopt;
  std::string name = text;
  std::free(text);
  if (!is_plain_file_name(name)) return std::nullopt;
  return name;
}

}  // namespace

std::filesystem::path relaunch_program(const std::filesystem::path& executable) {
  const auto macos = executable.parent_path();
  const auto contents = macos.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return executable;
  if (auto name = bundle_executable_name(contents / "Info.plist")) return macos / *name;
  return executable;
}

UpdateResult<void> start_relaunch(const std::filesystem::path& executable,
                                  std::span<const std::string> arguments) {
  const auto program = relaunch_program(executable);
  std::vector<std::string> argv = {program.string()};
  if (!arguments.empty()) argv.insert(argv.end(), arguments.begin() + 1, arguments.end());
  if (auto process = start_process(program, argv); !process)
    return update_error(UpdateError::Kind::io, std::strerror(process.error()));
  return {};
}

void relaunch(const UpdateResult<std::filesystem::path>& executable,
              std::span<const std::string> arguments) {
  if (executable) {
    if (auto started = start_relaunch(*executable, arguments); !started) {
      app::log::write(app::log::Level::error, "plomira_planner_lib", "src/lib", __LINE__,
                      [&] { return "failed to restart app: " + started.error().text; });
    }
  }
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace plomira::update
