#include "platform/gtk/window_store.hpp"

#include <gtk/gtk.h>

#include <vector>

namespace plomira::platform::gtk {

void WindowStore::add(const std::string& label, GtkWindow* window) {
  windows_[label] = window;
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                     static_cast<WindowStore*>(self)->remove(GTK_WINDOW(widget));
                   }),
                   this);
}

GtkWindow* WindowStore::find(const std::string& label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

void WindowStore::remove(GtkWindow* window) {
  std::erase_if(windows_, [&](const auto& entry) { return entry.second == window; });
  if (windows_.empty() && !closing_all_ && on_empty_) on_empty_();
}

void WindowStore::destroy_all() {
  closing_all_ = true;
  std::vector<GtkWindow*> windows;
  for (const auto& [label, window] : windows_) windows.push_back(window);
  for (GtkWindow* window : windows) gtk_widget_destroy(GTK_WIDGET(window));
  windows_.clear();
}

}  // namespace plomira::platform::gtk
