#pragma once
#include "backends/gtk/window_hooks.hpp"

typedef struct _GtkWidget GtkWidget;

namespace plomira::backends::gtk {

// Makes the shell take file drags over `web_view`: the engine's own drag handling (and so the
// page's drop handler) never sees them; the hooks report enter, over, drop and leave instead.
// Drags that carry no files go to the engine as usual. `hooks` must outlive the widget.
void take_file_drags(GtkWidget* web_view, const FileDragHooks& hooks);

}  // namespace plomira::backends::gtk
