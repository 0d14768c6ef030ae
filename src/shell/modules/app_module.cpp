/*
 * Answers the page's app-level queries with values fixed at construction from the given identity
 * and the shell's version constant. It also keeps a set of (event, handler) pairs that the page
 * registers or removes. kMaxListeners bounds how many pairs the page can register, and page_gone
 * empties the set when the page goes away.
 */
#include "shell/modules/app_module.hpp"

#include "config/permissions.hpp"
#include "shell/bridge/command_arguments.hpp"

namespace plomira::shell {

AppModule::AppModule(AppIdentity identity) : TableModule("app"), identity_(std::move(identity)) {
  // Wraps a JSON value into a handler that ignores the call and returns that value; the lambda
  // captures its own copy of the value when on() is called.
  const auto fixed = [](const nlohmann::json& value) {
    return [value](const CommandCall&) -> CommandResult { return value; };
  };
  on("version", fixed(identity_.version));
  on("name", fixed(identity_.name));
  on("identifier", fixed(identity_.identifier));
  on(std::string(config::kShellVersionCommand), fixed(std::string(kShellVersion)));
  on("bundle_type", fixed(identity_.bundle_type));
  on("supports_multiple_windows", fixed(true));
  on("register_listener", [this](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, Required<std::string>{"event"},
                                     Required<std::uint32_t>{"handler"});
    if (!read) return std::unexpected(read.error());
    const auto& [event, handler] = *read;
    // The same listener twice is one listener.
    if (listeners_.size() >= kMaxListeners && !listeners_.contains({event, handler}))
      return std::unexpected("the page has registered " + std::to_string(kMaxListeners) +
                             " listeners");
    // Because listeners_ is a set, emplacing a pair already present leaves its size unchanged;
    // once the limit is reached, only such repeats still succeed.
    listeners_.emplace(event, handler);
    return nlohmann::json();
  });
  on("remove_listener", [this](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, Required<std::string>{"event"},
                                     Required<std::uint32_t>{"handler"});
    if (!read) return std::unexpected(read.error());
    const auto& [event, handler] = *read;
    listeners_.erase({event, handler});
    return nlohmann::json();
  });
}

void AppModule::page_gone(std::string_view) { listeners_.clear(); }

}  // namespace plomira::shell
