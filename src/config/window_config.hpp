#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace plomira::config {

// A colour as four 8-bit channels: red, green, blue, alpha.
struct Color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  bool operator==(const Color&) const = default;
};

// What the web view opens: an application-relative path (resolved against the frontend location)
// or an absolute address.
struct WindowUrl {
  enum class Kind { app, external };
  Kind kind = Kind::app;
  std::string value = "index.html";
  bool operator==(const WindowUrl&) const = default;
};

enum class TitleBarStyle { visible, transparent, overlay };
enum class Theme { light, dark };
enum class BackgroundThrottling { disabled, suspend, throttle };
enum class ScrollBarStyle { default_style, fluent_overlay };

// Keep the window inside the screen: on/off, or with a margin in logical points.
struct PreventOverflowMargin {
  double width = 0, height = 0;
  bool operator==(const PreventOverflowMargin&) const = default;
};
using PreventOverflow = std::variant<bool, PreventOverflowMargin>;

struct Position {
  double x = 0, y = 0;
  bool operator==(const Position&) const = default;
};

// One window record. Every member starts at the value a record takes when the key is absent, so
// `WindowConfig{}` is the record of an empty object; the main window's values are set by the
// application context.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::optional<std::string> title;  // absent: the shell's generic title
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;  // absent: follow the system
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  std::optional<Position> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<std::string> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;  // absent: the engine's default
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;  // absent: the engine's default
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::default_style;
  std::optional<std::string> activity_name, created_by_activity_name, requested_by_scene_identifier;
  bool general_autofill_enabled = true;

  bool operator==(const WindowConfig&) const = default;
};

}  // namespace plomira::config
