// plomira-release: the maker's tool for packing, signing checks and publishing releases. Each
// sub-command lives in its own file and runs the program's own core code.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "command.hpp"

namespace plomira::release_tool {
namespace {

struct Entry {
  std::string_view usage;
  CommandFn fn;
};

std::map<std::string_view, Entry>& commands() {
  static std::map<std::string_view, Entry> table;
  return table;
}

int usage() {
  std::fprintf(stderr, "usage:\n");
  for (const auto& [name, entry] : commands()) {
    std::fprintf(stderr, "  plomira-release %.*s %.*s\n", static_cast<int>(name.size()),
                 name.data(), static_cast<int>(entry.usage.size()), entry.usage.data());
  }
  return 2;
}

}  // namespace

bool register_command(std::string_view name, std::string_view usage, CommandFn fn) {
  commands().emplace(name, Entry{usage, fn});
  return true;
}

}  // namespace plomira::release_tool

int main(int argc, char** argv) {
  using namespace plomira::release_tool;
  if (argc < 2) return usage();
  auto found = commands().find(argv[1]);
  if (found == commands().end()) return usage();
  std::vector<std::string_view> args(argv + 2, argv + argc);
  return found->second.fn(args);
}
