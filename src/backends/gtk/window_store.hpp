#pragma once
#include <functional>
#include <map>
#include <string>

#include "backends/gtk/signal_connections.hpp"
#include "shell/window/open_windows.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace plomira::platform::gtk {

// The open windows' handles by label. A window leaves the store when it is destroyed; the rule for
// the last one (the loop's exit request, `on_empty`) is the shell's. Main thread only.
class WindowStore {
 public:
  explicit WindowStore(std::function<void()> on_empty) : open_(std::move(on_empty)) {}
  WindowStore(const WindowStore&) = delete;
  WindowStore& operator=(const WindowStore&) = delete;

  void add(const std::string& label, GtkWindow* window);
  GtkWindow* find(const std::string& label) const;
  // Destroys every window without raising the exit request (the loop has already ended).
  void destroy_all();

 private:
  void on_destroy(GtkWidget* window);

  std::map<std::string, GtkWindow*> windows_;
  shell::OpenWindows open_;
  SignalConnections signals_;
};

}  // namespace plomira::platform::gtk
