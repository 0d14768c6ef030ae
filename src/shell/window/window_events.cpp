/*
 * Turns the desktop's window reports into events for the page, each sent on the event bus to this
 * shell's window label. Size, position, scale and theme keep their last value, so a report that
 * matches it sends nothing. Focus, destruction and drag reports pass straight through. A close
 * request reaches the page only when it listens for one.
 */
#include "shell/window/window_events.hpp"

#include "shell/modules/window_module.hpp"

namespace plomira::shell {
namespace {

namespace events = window_events;

// Logical to physical pixels: x = 10.5 at scale 2 becomes 21.
nlohmann::json drop_position(double x, double y, double scale) {
  return {{"x", x * scale}, {"y", y * scale}};
}

}  // namespace

WindowEvents::WindowEvents(EventBus& events, std::string window_label, ports::Theme theme)
    : events_(events), label_(std::move(window_label)), last_theme_(theme) {}

void WindowEvents::opened(double scale) { last_scale_ = scale; }

// The first configure is compared with the members' initial values, so it emits only what differs
// from them.
void WindowEvents::configured(ports::PhysicalSize size, ports::PhysicalPosition position) {
  // Size and position are checked apart: a move alone sends only moved, and a resize alone sends
  // only resized.
  if (size.width != last_size_.width || size.height != last_size_.height) {
    last_size_ = size;
    emit(events::resized, to_json(size));
  }
  if (position.x != last_position_.x || position.y != last_position_.y) {
    last_position_ = position;
    emit(events::moved, to_json(position));
  }
}

void WindowEvents::focus_changed(bool focused) {
  emit(focused ? events::focused : events::blurred, nullptr);
}

void WindowEvents::scale_changed(double scale, ports::PhysicalSize inner_size) {
  // Until opened runs, last_scale_ is 0, so any nonzero scale is emitted.
  if (scale == last_scale_) return;
  last_scale_ = scale;
  emit(events::scale_factor_changed, {{"scaleFactor", scale}, {"size", to_json(inner_size)}});
}

void WindowEvents::theme_changed(ports::Theme theme) {
  if (theme == last_theme_) return;
  last_theme_ = theme;
  // The page gets the theme as a bare string, either "dark" or "light".
  emit(events::theme_changed, theme == ports::Theme::dark ? "dark" : "light");
}

void WindowEvents::destroyed() { emit(events::destroyed, nullptr); }

bool WindowEvents::close_requested() {
  const auto target = EventTarget::window(label_);
  // With no listener the bus is not called and false lets the desktop close the window at once.
  if (!events_.has_listener(events::close_requested, target)) return false;
  events_.emit_to(target, events::close_requested, nullptr);
  return true;
}

void WindowEvents::drag_entered(const std::vector<std::string>& paths, double x, double y,
                                double scale) {
  emit(events::drag_enter, {{"paths", paths}, {"position", drop_position(x, y, scale)}});
}

void WindowEvents::drag_moved(double x, double y, double scale) {
  emit(events::drag_over, {{"position", drop_position(x, y, scale)}});
}

void WindowEvents::dropped(const std::vector<std::string>& paths, double x, double y,
                           double scale) {
  emit(events::drag_drop, {{"paths", paths}, {"position", drop_position(x, y, scale)}});
}

void WindowEvents::drag_left() { emit(events::drag_leave, nullptr); }

void WindowEvents::emit(std::string_view event, const nlohmann::json& payload) {
  events_.emit_to(EventTarget::window(label_), event, payload);
}

}  // namespace plomira::shell
