#pragma once
#include <string>
#include <vector>

#include "ports/window_queries.hpp"
#include "shell/events/event_bus.hpp"

namespace plomira::shell {

// The page's events about its window, made from what the desktop reports. Desktops report more
// than changed: a configure that neither moved nor resized, a scale or theme notification that
// changed nothing. Those repeats never reach the page. The close request is held back while the
// page listens for it: the page decides whether the window goes. Main thread only.
class WindowEvents {
 public:
  WindowEvents(EventBus& events, std::string window_label, ports::Theme theme);

  // The window exists; later scale reports are compared with `scale`.
  void opened(double scale);
  // The window's content area now has `size` at `position` (physical pixels).
  void configured(ports::PhysicalSize size, ports::PhysicalPosition position);
  void focus_changed(bool focused);
  void scale_changed(double scale, ports::PhysicalSize inner_size);
  void theme_changed(ports::Theme theme);
  void destroyed();
  // The user asked to close the window. True: keep it open, the page heard the request and
  // decides; false: close it now.
  bool close_requested();

  // File drags over the web view. Positions are logical pixels from the web view's corner; the
  // page hears physical ones.
  void drag_entered(const std::vector<std::string>& paths, double x, double y, double scale);
  void drag_moved(double x, double y, double scale);
  void dropped(const std::vector<std::string>& paths, double x, double y, double scale);
  void drag_left();

 private:
  void emit(std::string_view event, const nlohmann::json& payload);

  EventBus& events_;
  std::string label_;
  ports::PhysicalSize last_size_;
  ports::PhysicalPosition last_position_;
  double last_scale_ = 0;
  ports::Theme last_theme_;
};

}  // namespace plomira::shell
