#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "shell/bridge/command_module.hpp"

namespace plomira::shell {

// The modules the bridge dispatches to, by name. Filled while the application is built, read on
// the main thread afterwards.
class CommandRegistry {
 public:
  // A second module under the same name replaces the first.
  void add(std::unique_ptr<CommandModule> module);
  CommandModule* find(std::string_view name) const;
  // Tells every module that the page in that web view went away.
  void page_gone(std::string_view webview_label) const;

 private:
  std::map<std::string, std::unique_ptr<CommandModule>, std::less<>> modules_;
};

}  // namespace plomira::shell
