#pragma once
#include <string>
#include <string_view>

namespace plomira::shell {

// A command key as a page sends it: "plugin:" + module + "|" + command for a module command;
// anything else names an application command.
struct CommandKey {
  bool is_module = false;
  std::string module;   // empty for an application command
  std::string command;  // up to a second '|', empty when the key has no '|'

  static CommandKey parse(std::string_view key);
};

inline constexpr std::string_view kModulePrefix = "plugin:";

}  // namespace plomira::shell
