#pragma once
#include <expected>
#include <span>
#include <string>

#include "backends/gtk/web_context.hpp"
#include "backends/gtk/window_hooks.hpp"
#include "backends/gtk/window_store.hpp"
#include "config/window_config.hpp"

namespace plomira::backends::gtk {

struct WindowSpec {
  const config::WindowConfig& record;
  std::string address;                 // what the web view opens
  std::span<const std::uint8_t> icon;  // 32x32 RGBA, may be empty
};

// Builds a window from its record, with a slot for the menu bar above the web view, shows it and
// starts loading its address. The window joins `store` and lives until it is destroyed. `hooks`
// outlive the window.
std::expected<GtkWindow*, std::string> create_window(const WindowSpec& setup, WebContext& context,
                                                     const WindowHooks& hooks, WindowStore& store);

}  // namespace plomira::backends::gtk
