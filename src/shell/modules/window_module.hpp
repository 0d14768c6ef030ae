#pragma once
#include <nlohmann/json_fwd.hpp>

#include "ports/window_queries.hpp"
#include "shell/bridge/table_module.hpp"

namespace plomira::shell {

// "plugin:window|...": queries about windows and monitors, and the maximise toggle of the drag
// regions. Every command takes an optional "label" (default: the calling window).
class WindowModule final : public TableModule {
 public:
  explicit WindowModule(const platform::WindowQueries& windows);

 private:
  const platform::WindowQueries& windows_;
};

// The JSON shapes the page receives.
nlohmann::json to_json(const platform::PhysicalSize& size);
nlohmann::json to_json(const platform::PhysicalPosition& position);
nlohmann::json to_json(const platform::MonitorInfo& monitor);
nlohmann::json to_json(const std::optional<platform::MonitorInfo>& monitor);

// The window a command names by its "label" argument, else the calling window.
std::expected<platform::WindowView*, std::string> target_window(
    const platform::WindowQueries& windows, const CommandCall& call);

}  // namespace plomira::shell
