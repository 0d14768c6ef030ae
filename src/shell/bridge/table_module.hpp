#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge/command_module.hpp"

namespace plomira::shell {

// A module made of a table of handlers, one per command name: the easy way to add a module.
//
//   class ClockModule final : public TableModule {
//    public:
//     ClockModule() : TableModule("clock") {
//       on("now", [](const CommandCall&) -> CommandResult { return 42; });
//     }
//   };
//   bridge.registry().add(std::make_unique<ClockModule>());   // "plugin:clock|now"
class TableModule : public CommandModule {
 public:
  using Handler = std::function<CommandResult(const CommandCall&)>;

  explicit TableModule(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool knows(std::string_view command) const override { return handlers_.contains(command); }
  CommandResult handle(std::string_view command, const CommandCall& call) override {
    const auto it = handlers_.find(command);
    return it == handlers_.end() ? CommandResult(std::unexpected("unknown command"))
                                 : it->second(call);
  }

 protected:
  void on(std::string command, Handler handler) {
    handlers_.insert_or_assign(std::move(command), std::move(handler));
  }

 private:
  std::string name_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace plomira::shell
