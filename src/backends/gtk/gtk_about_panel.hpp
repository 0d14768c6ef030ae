#pragma once
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/signal_connections.hpp"
#include "ports/menu_node.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkDialog GtkDialog;

namespace plomira::backends::gtk {

// The About panel: the program's name, version, copyright and logo, over its window and gone with
// it. One at a time: while it is open, showing it again brings it to the front. Main thread only.
class GtkAboutPanel {
 public:
  GtkAboutPanel() = default;
  GtkAboutPanel(const GtkAboutPanel&) = delete;
  GtkAboutPanel& operator=(const GtkAboutPanel&) = delete;

  void show(const ports::AboutInfo& about, GtkWindow* parent);

 private:
  void on_response(GtkDialog* dialog, int response);

  GObjectWeakPtr<GtkWidget> dialog_;  // the open panel, cleared when it goes
  SignalConnections signals_;
};

}  // namespace plomira::backends::gtk
