#pragma once
#include <nlohmann/json_fwd.hpp>

#include "ports/window_queries.hpp"
#include "shell/bridge/table_module.hpp"

namespace plomira::shell {

// "plugin:window|...": queries about windows and monitors, and the maximise toggle of the drag
// regions. Every command takes an optional "label" (default: the calling window).
class WindowModule final : public TableModule {
 public:
  explicit WindowModule(const ports::WindowQueries& windows);

 private:
  const ports::WindowQueries& windows_;
};

// The JSON shapes the page receives.
nlohmann::json to_json(const ports::PhysicalSize& size);
nlohmann::json to_json(const ports::PhysicalPosition& position);
nlohmann::json to_json(const ports::MonitorInfo& monitor);
nlohmann::json to_json(const std::optional<ports::MonitorInfo>& monitor);

// The window a command names by its "label" argument, else the calling window.
std::expected<ports::WindowView*, std::string> target_window(const ports::WindowQueries& windows,
                                                             const CommandCall& call);

}  // namespace plomira::shell
