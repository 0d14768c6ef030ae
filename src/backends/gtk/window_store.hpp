#pragma once
#include <map>
#include <string>

#include "backends/gtk/signal_connections.hpp"
#include "shell/window/open_windows.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace plomira::backends::gtk {

// The open windows' handles by label. A window leaves the store when it is destroyed. What the
// last one's end means is the core's: the store reports windows opened and gone, and the loop's end
// taking every window down. Main thread only.
class WindowStore {
 public:
  WindowStore() = default;
  WindowStore(const WindowStore&) = delete;
  WindowStore& operator=(const WindowStore&) = delete;

  // From now on the store reports to `open`, which outlives it. Once, before any window.
  void report_to(shell::OpenWindows& open);

  void add(const std::string& label, GtkWindow* window);
  GtkWindow* find(const std::string& label) const;
  // Destroys every window, the loop having ended.
  void destroy_all();

 private:
  void on_destroy(GtkWidget* window);

  std::map<std::string, GtkWindow*> windows_;
  shell::OpenWindows* open_ = nullptr;
  SignalConnections signals_;
};

}  // namespace plomira::backends::gtk
