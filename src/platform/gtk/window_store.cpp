/*
 * Keeps the open GTK windows by label, drops each window when its destroy signal fires, and
 * reports openings and closings to open_. destroy_all calls open_.closing_all before destroying
 * every window.
 */
#include "platform/gtk/window_store.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "app/c_callback_guard.hpp"

namespace plomira::platform::gtk {

void WindowStore::add(const std::string& label, GtkWindow* window) {
  // An existing label is overwritten; the earlier window stays open but leaves the map.
  windows_[label] = window;
  open_.opened(label);
  // The destroy handler gets this store as user data, so the store must outlive every window it
  // holds.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                     app::guard_c_callback("a window's end", [&] {
                       static_cast<WindowStore*>(self)->remove(GTK_WINDOW(widget));
                     });
                   }),
                   this);
}

GtkWindow* WindowStore::find(const std::string& label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

void WindowStore::remove(GtkWindow* window) {
  // Looked up by pointer, since the destroy signal carries no label; a window that was already
  // erased is ignored.
  const auto it =
      std::ranges::find_if(windows_, [&](const auto& entry) { return entry.second == window; });
  if (it == windows_.end()) return;
  const std::string label = it->first;
  windows_.erase(it);
  open_.closed(label);
}

void WindowStore::destroy_all() {
  open_.closing_all();
  // The pointers are copied first, because each destroy runs remove, which erases from windows_
  // while a loop over the map would still be using it.
  std::vector<GtkWindow*> windows;
  windows.reserve(windows_.size());
  for (const auto& [label, window] : windows_) windows.push_back(window);
  for (GtkWindow* window : windows) gtk_widget_destroy(GTK_WIDGET(window));
  windows_.clear();
}

}  // namespace plomira::platform::gtk
