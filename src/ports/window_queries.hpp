/*
 * Declares the geometry and monitor records the shell reads from the desktop, and two abstract
 * facades: WindowQueries for the whole desktop and WindowView for one window. Every public method
 * of both classes takes the same two steps: it asserts through require_main_thread that it runs on
 * the main thread, passing the caller's source location, and then forwards to a protected pure
 * virtual `*_impl` that a backend overrides. A caller goes from the label list, through
 * WindowQueries::window, to one window's WindowView. Nothing is cached here, so each answer comes
 * fresh from the backend.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "ports/main_thread_only.hpp"

namespace plomira::ports {

// Sizes and positions in physical pixels: logical units times the scale factor.
struct PhysicalSize {
  // Unsigned, so a size is never negative; zero is the default until a backend fills it in. A
  // logical width of 800 at a scale factor of 1.5 is 1200 here.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Signed, unlike PhysicalSize, so a coordinate can be negative.
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// One monitor as the backend reports it: its full bounds, and a work area that has its own size
// and position.
struct MonitorInfo {
  // Empty when the backend gives the monitor no name.
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;
  PhysicalSize work_area_size;
  PhysicalPosition work_area_position;
  // At 1.0, physical and logical units are equal until a backend sets the real factor.
  double scale_factor = 1.0;
};

enum class Theme { light, dark };

// What the page's window and web-view commands may ask of a window. Main thread only: each entry
// checks that once, then calls the backend's protected `*_impl`.
class WindowView {
 public:
  virtual ~WindowView() = default;

  std::string label() const {
    on_main_thread();
    return label_impl();
  }
  std::string title() const {
    on_main_thread();
    return title_impl();
  }
  // The factor that turns logical units into the physical ones the position and size getters
  // return.
  double scale_factor() const {
    on_main_thread();
    return scale_factor_impl();
  }
  // The content area's top-left.
  PhysicalPosition inner_position() const {
    on_main_thread();
    return inner_position_impl();
  }
  // The frame's top-left.
  PhysicalPosition outer_position() const {
    on_main_thread();
    return outer_position_impl();
  }
  PhysicalSize inner_size() const {
    on_main_thread();
    return inner_size_impl();
  }
  PhysicalSize outer_size() const {
    on_main_thread();
    return outer_size_impl();
  }
  bool is_fullscreen() const {
    on_main_thread();
    return is_fullscreen_impl();
  }
  bool is_minimized() const {
    on_main_thread();
    return is_minimized_impl();
  }
  bool is_maximized() const {
    on_main_thread();
    return is_maximized_impl();
  }
  bool is_focused() const {
    on_main_thread();
    return is_focused_impl();
  }
  bool is_decorated() const {
    on_main_thread();
    return is_decorated_impl();
  }
  bool is_resizable() const {
    on_main_thread();
    return is_resizable_impl();
  }
  bool is_maximizable() const {
    on_main_thread();
    return is_maximizable_impl();
  }
  bool is_minimizable() const {
    on_main_thread();
    return is_minimizable_impl();
  }
  bool is_closable() const {
    on_main_thread();
    return is_closable_impl();
  }
  bool is_visible() const {
    on_main_thread();
    return is_visible_impl();
  }
  bool is_enabled() const {
    on_main_thread();
    return is_enabled_impl();
  }
  bool is_always_on_top() const {
    on_main_thread();
    return is_always_on_top_impl();
  }
  // Nothing when the backend reports no monitor for the window.
  std::optional<MonitorInfo> current_monitor() const {
    on_main_thread();
    return current_monitor_impl();
  }
  // Nothing when the backend reports no theme.
  std::optional<Theme> theme() const {
    on_main_thread();
    return theme_impl();
  }
  // The one entry that changes the window, so it is not const; it still passes the same
  // main-thread check first.
  void toggle_maximize() {
    on_main_thread();
    toggle_maximize_impl();
  }
  // The window's web view, relative to the window's content area.
  std::string webview_label() const {
    on_main_thread();
    return webview_label_impl();
  }
  PhysicalPosition webview_position() const {
    on_main_thread();
    return webview_position_impl();
  }
  PhysicalSize webview_size() const {
    on_main_thread();
    return webview_size_impl();
  }

 protected:
  // Each class asks its backend which thread it is on, so the check needs no thread state of its
  // own.
  virtual bool is_main_thread() const = 0;
  virtual std::string label_impl() const = 0;
  virtual std::string title_impl() const = 0;
  virtual double scale_factor_impl() const = 0;
  virtual PhysicalPosition inner_position_impl() const = 0;
  virtual PhysicalPosition outer_position_impl() const = 0;
  virtual PhysicalSize inner_size_impl() const = 0;
  virtual PhysicalSize outer_size_impl() const = 0;
  virtual bool is_fullscreen_impl() const = 0;
  virtual bool is_minimized_impl() const = 0;
  virtual bool is_maximized_impl() const = 0;
  virtual bool is_focused_impl() const = 0;
  virtual bool is_decorated_impl() const = 0;
  virtual bool is_resizable_impl() const = 0;
  virtual bool is_maximizable_impl() const = 0;
  virtual bool is_minimizable_impl() const = 0;
  virtual bool is_closable_impl() const = 0;
  virtual bool is_visible_impl() const = 0;
  virtual bool is_enabled_impl() const = 0;
  virtual bool is_always_on_top_impl() const = 0;
  virtual std::optional<MonitorInfo> current_monitor_impl() const = 0;
  virtual std::optional<Theme> theme_impl() const = 0;
  virtual void toggle_maximize_impl() = 0;
  virtual std::string webview_label_impl() const = 0;
  virtual PhysicalPosition webview_position_impl() const = 0;
  virtual PhysicalSize webview_size_impl() const = 0;

 private:
  // The default argument is evaluated where this helper is called, so `entry` names the public
  // getter that called it and not this line. That only holds while every public entry calls the
  // helper itself.
  void on_main_thread(std::source_location entry = std::source_location::current()) const {
    require_main_thread(is_main_thread(), entry);
  }
};

// The windows and monitors of the desktop. Main thread only: each entry checks that once, then
// calls the backend's protected `*_impl`.
class WindowQueries {
 public:
  virtual ~WindowQueries() = default;

  std::vector<std::string> window_labels() const {
    on_main_thread();
    return window_labels_impl();
  }
  // Nothing when no open window has that label.
  WindowView* window(std::string_view label) const {
    // Null when the label matches no open window; the pointer comes straight from the backend.
    on_main_thread();
    return window_impl(label);
  }
  // Every monitor, in the desktop's order; which one holds a point is the core's to say.
  std::vector<MonitorInfo> monitors() const {
    on_main_thread();
    return monitors_impl();
  }
  std::optional<MonitorInfo> primary_monitor() const {
    on_main_thread();
    return primary_monitor_impl();
  }
  PhysicalPosition cursor_position() const {
    on_main_thread();
    return cursor_position_impl();
  }

 protected:
  virtual bool is_main_thread() const = 0;
  virtual std::vector<std::string> window_labels_impl() const = 0;
  // A backend returns null for an unknown label, and the public window passes that on unchanged.
  virtual WindowView* window_impl(std::string_view label) const = 0;
  virtual std::vector<MonitorInfo> monitors_impl() const = 0;
  virtual std::optional<MonitorInfo> primary_monitor_impl() const = 0;
  virtual PhysicalPosition cursor_position_impl() const = 0;

 private:
  // The same pattern as WindowView's helper, repeated because the two classes share no base.
  void on_main_thread(std::source_location entry = std::source_location::current()) const {
    require_main_thread(is_main_thread(), entry);
  }
};

}  // namespace plomira::ports
