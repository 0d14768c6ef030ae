/*
 * Turns window and monitor queries into JSON replies. The to_json overloads fix the shapes: sizes
 * as width and height, positions as x and y, monitors with name, size, position, a nested workArea
 * and scaleFactor, and an absent monitor as null. Commands on one window go through target_window,
 * which picks a window by the optional label or else by the caller's window label. The query
 * helper wraps a reader of a WindowView, so each such command states only what it reads. Commands
 * about the whole desktop do not read the label.
 */
#include "shell/modules/window_module.hpp"

#include "shell/bridge/command_arguments.hpp"
#include "shell/modules/monitor_at_point.hpp"

namespace plomira::shell {

nlohmann::json to_json(const ports::PhysicalSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}

nlohmann::json to_json(const ports::PhysicalPosition& position) {
  return {{"x", position.x}, {"y", position.y}};
}

nlohmann::json to_json(const ports::MonitorInfo& monitor) {
  // A monitor without a name reports null, not an empty string.
  return {{"name", monitor.name ? nlohmann::json(*monitor.name) : nlohmann::json()},
          {"size", to_json(monitor.size)},
          {"position", to_json(monitor.position)},
          {"workArea",
           {{"position", to_json(monitor.work_area_position)},
            {"size", to_json(monitor.work_area_size)}}},
          {"scaleFactor", monitor.scale_factor}};
}

nlohmann::json to_json(const std::optional<ports::MonitorInfo>& monitor) {
  return monitor ? to_json(*monitor) : nlohmann::json();
}

std::expected<ports::WindowView*, std::string> target_window(const ports::WindowQueries& windows,
                                                             const CommandCall& call) {
  const auto read = read_arguments(call.args, Optional<std::string>{"label"});
  if (!read) return std::unexpected(read.error());
  const auto& [given] = *read;
  // The lookup is by window label, whereas webview commands match on the web view's label.
  ports::WindowView* window = windows.window(given.value_or(std::string(call.window_label)));
  if (window == nullptr) return std::unexpected("window not found");
  return window;
}

WindowModule::WindowModule(const ports::WindowQueries& windows)
    : TableModule("window"), windows_(windows) {
  // A query on the target window, its answer made into JSON.
  const auto query = [this](auto read) {
    return [this, read](const CommandCall& call) -> CommandResult {
      auto window = target_window(windows_, call);
      if (!window) return std::unexpected(window.error());
      return nlohmann::json(read(**window));
    };
  };
  using W = const ports::WindowView&;
  on("title", query([](W w) { return w.title(); }));
  on("scale_factor", query([](W w) { return w.scale_factor(); }));
  on("inner_position", query([](W w) { return to_json(w.inner_position()); }));
  on("outer_position", query([](W w) { return to_json(w.outer_position()); }));
  on("inner_size", query([](W w) { return to_json(w.inner_size()); }));
  on("outer_size", query([](W w) { return to_json(w.outer_size()); }));
  on("is_fullscreen", query([](W w) { return w.is_fullscreen(); }));
  on("is_minimized", query([](W w) { return w.is_minimized(); }));
  on("is_maximized", query([](W w) { return w.is_maximized(); }));
  on("is_focused", query([](W w) { return w.is_focused(); }));
  on("is_decorated", query([](W w) { return w.is_decorated(); }));
  on("is_resizable", query([](W w) { return w.is_resizable(); }));
  on("is_maximizable", query([](W w) { return w.is_maximizable(); }));
  on("is_minimizable", query([](W w) { return w.is_minimizable(); }));
  on("is_closable", query([](W w) { return w.is_closable(); }));
  on("is_visible", query([](W w) { return w.is_visible(); }));
  on("is_enabled", query([](W w) { return w.is_enabled(); }));
  on("is_always_on_top", query([](W w) { return w.is_always_on_top(); }));
  on("current_monitor", query([](W w) { return to_json(w.current_monitor()); }));
  // A theme the window cannot tell becomes null, and any theme other than dark is reported as
  // "light".
  on("theme", query([](W w) {
       const auto theme = w.theme();
       if (!theme) return nlohmann::json();
       return nlohmann::json(*theme == ports::Theme::dark ? "dark" : "light");
     }));
  // Scene and activity names exist on touch systems only.
  on("activity_name", query([](W) { return nlohmann::json(); }));
  on("scene_identifier", query([](W) { return nlohmann::json(); }));
  on("internal_toggle_maximize", [this](const CommandCall& call) -> CommandResult {
    auto window = target_window(windows_, call);
    if (!window) return std::unexpected(window.error());
    // Toggles only when the window is both resizable and maximizable; otherwise the call still
    // answers null, with no error.
    if ((*window)->is_resizable() && (*window)->is_maximizable()) (*window)->toggle_maximize();
    return nlohmann::json();
  });

  on("get_all_windows", [this](const CommandCall&) -> CommandResult {
    // The reply is a JSON array of the window labels, in the order window_labels gives them.
    return nlohmann::json(windows_.window_labels());
  });
  on("primary_monitor",
     [this](const CommandCall&) -> CommandResult { return to_json(windows_.primary_monitor()); });
  on("available_monitors", [this](const CommandCall&) -> CommandResult {
    nlohmann::json all = nlohmann::json::array();
    for (const auto& monitor : windows_.monitors()) all.push_back(to_json(monitor));
    return all;
  });
  on("monitor_from_point", [this](const CommandCall& call) -> CommandResult {
    // Both coordinates are required numbers read as doubles; a missing one rejects the call before
    // any monitor is looked at.
    const auto read = read_arguments(call.args, Required<double>{"x"}, Required<double>{"y"});
    if (!read) return std::unexpected(read.error());
    const auto [x, y] = *read;
    // Example: with monitors at x 0 and x 1920, each 1920 wide, the point (1920, 0) answers the
    // second monitor; a point off every monitor answers null.
    return to_json(monitor_at_point(windows_.monitors(), x, y));
  });
  on("cursor_position",
     [this](const CommandCall&) -> CommandResult { return to_json(windows_.cursor_position()); });
}

}  // namespace plomira::shell
