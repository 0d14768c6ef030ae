#include "shell/modules/app_module.hpp"

#include "config/permissions.hpp"

namespace plomira::shell {

AppModule::AppModule(AppIdentity identity) : TableModule("app"), identity_(std::move(identity)) {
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
    const auto event = argument<std::string>(call.args, "event");
    if (!event) return std::unexpected(event.error());
    const auto handler = argument<std::uint32_t>(call.args, "handler");
    if (!handler) return std::unexpected(handler.error());
    // The same listener twice is one listener.
    if (listeners_.size() >= kMaxListeners && !listeners_.contains({*event, *handler}))
      return std::unexpected("the page has registered " + std::to_string(kMaxListeners) +
                             " listeners");
    listeners_.emplace(*event, *handler);
    return nlohmann::json();
  });
  on("remove_listener", [this](const CommandCall& call) -> CommandResult {
    const auto event = argument<std::string>(call.args, "event");
    if (!event) return std::unexpected(event.error());
    const auto handler = argument<std::uint32_t>(call.args, "handler");
    if (!handler) return std::unexpected(handler.error());
    listeners_.erase({*event, *handler});
    return nlohmann::json();
  });
}

void AppModule::page_gone(std::string_view) { listeners_.clear(); }

}  // namespace plomira::shell
