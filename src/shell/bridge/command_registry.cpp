/*
 * Owns the command modules by name; the std::less<> map lets find look names up by string_view,
 * and page_gone passes on to every module.
 */
#include "shell/bridge/command_registry.hpp"

namespace plomira::shell {

void CommandRegistry::add(std::unique_ptr<CommandModule> module) {
  // The name is taken into an owned string before the module is handed over; an equal name
  // destroys the module stored before.
  std::string name(module->name());
  modules_.insert_or_assign(std::move(name), std::move(module));
}

CommandModule* CommandRegistry::find(std::string_view name) const {
  const auto it = modules_.find(name);
  return it == modules_.end() ? nullptr : it->second.get();
}

void CommandRegistry::page_gone(std::string_view webview_label) const {
  for (const auto& [name, module] : modules_) module->page_gone(webview_label);
}

}  // namespace plomira::shell
