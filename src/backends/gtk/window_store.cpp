/*
 * Keeps the label-to-window map and tells the registered OpenWindows of each change: add records a
 * window and hooks its destroy signal, on_destroy drops it and reports its label closed, and
 * destroy_all announces closing_all before tearing every window down.
 */
#include "backends/gtk/window_store.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "backends/gtk/main_thread.hpp"

namespace plomira::backends::gtk {

void WindowStore::report_to(shell::OpenWindows& open) {
  assert_main_thread();
  open_ = &open;
}

void WindowStore::add(const std::string& label, GtkWindow* window) {
  assert_main_thread();
  windows_[label] = window;
  if (open_) open_->opened(label);
  signals_.connect<&WindowStore::on_destroy>(window, "destroy", *this, "a window's end");
}

GtkWindow* WindowStore::find(const std::string& label) const {
  assert_main_thread();
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

void WindowStore::on_destroy(GtkWidget* widget) {
  auto* window = GTK_WINDOW(widget);
  const auto it =
      std::ranges::find_if(windows_, [&](const auto& entry) { return entry.second == window; });
  if (it == windows_.end()) return;
  const std::string label = it->first;
  windows_.erase(it);
  if (open_) open_->closed(label);
}

void WindowStore::destroy_all() {
  assert_main_thread();
  if (open_) open_->closing_all();
  std::vector<GtkWindow*> windows;
  windows.reserve(windows_.size());
  for (const auto& [label, window] : windows_) windows.push_back(window);
  // Destroys from a copy because each destroy runs on_destroy, which erases from windows_ while
  // the loop would still be walking it.
  for (GtkWindow* window : windows) gtk_widget_destroy(GTK_WIDGET(window));
  windows_.clear();
}

}  // namespace plomira::backends::gtk
