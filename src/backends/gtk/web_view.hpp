#pragma once
#include "backends/gtk/web_context.hpp"
#include "backends/gtk/window_hooks.hpp"
#include "config/window_config.hpp"

typedef struct _GtkWidget GtkWidget;

namespace plomira::backends::gtk {

// Makes the web view of a window record, set up but not yet loading (the caller loads the
// address once the hooks have seen it). The returned widget is floating.
GtkWidget* create_web_view(const config::WindowConfig& record, WebContext& context,
                           const WindowHooks& hooks);

}  // namespace plomira::backends::gtk
