#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plomira::platform {

// Sizes and positions in physical pixels: logical units times the scale factor.
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct MonitorInfo {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;
  PhysicalSize work_area_size;
  PhysicalPosition work_area_position;
  double scale_factor = 1.0;
};

enum class Theme { light, dark };

// What the page's window and web-view commands may ask of a window. Main thread only.
class WindowView {
 public:
  virtual ~WindowView() = default;
  virtual std::string label() const = 0;
  virtual std::string title() const = 0;
  virtual double scale_factor() const = 0;
  virtual PhysicalPosition inner_position() const = 0;  // the content area's top-left
  virtual PhysicalPosition outer_position() const = 0;  // the frame's top-left
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalSize outer_size() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_maximizable() const = 0;
  virtual bool is_minimizable() const = 0;
  virtual bool is_closable() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_enabled() const = 0;
  virtual bool is_always_on_top() const = 0;
  virtual std::optional<MonitorInfo> current_monitor() const = 0;
  virtual std::optional<Theme> theme() const = 0;
  virtual void toggle_maximize() = 0;
  // The window's web view, relative to the window's content area.
  virtual std::string webview_label() const = 0;
  virtual PhysicalPosition webview_position() const = 0;
  virtual PhysicalSize webview_size() const = 0;
};

// The windows and monitors of the desktop. Main thread only.
class WindowQueries {
 public:
  virtual ~WindowQueries() = default;
  virtual std::vector<std::string> window_labels() const = 0;
  // Nothing when no open window has that label.
  virtual WindowView* window(std::string_view label) const = 0;
  // Every monitor, in the desktop's order; which one holds a point is the core's to say.
  virtual std::vector<MonitorInfo> monitors() const = 0;
  virtual std::optional<MonitorInfo> primary_monitor() const = 0;
  virtual PhysicalPosition cursor_position() const = 0;
};

}  // namespace plomira::platform
