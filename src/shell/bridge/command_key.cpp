/*
 * Splits a command key into module and command names; a key without the module prefix stays an
 * application command, with both names empty.
 */
#include "shell/bridge/command_key.hpp"

namespace plomira::shell {

CommandKey CommandKey::parse(std::string_view key) {
  CommandKey parsed;
  if (!key.starts_with(kModulePrefix)) return parsed;
  parsed.is_module = true;
  const std::string_view rest = key.substr(kModulePrefix.size());
  const auto bar = rest.find('|');
  parsed.module = std::string(rest.substr(0, bar));
  if (bar != std::string_view::npos) {
    const std::string_view tail = rest.substr(bar + 1);
    // Example: "plugin:menu|new|x" gives module "menu" and command "new", while "plugin:menu"
    // gives an empty command.
    parsed.command = std::string(tail.substr(0, tail.find('|')));
  }
  return parsed;
}

}  // namespace plomira::shell
