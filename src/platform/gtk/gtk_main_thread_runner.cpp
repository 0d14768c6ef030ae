/*
 * Queues tasks onto the default GLib main context for as long as the runner is open.
 */
#include "platform/gtk/gtk_main_thread_runner.hpp"

#include <glib.h>

#include <memory>

namespace plomira::platform::gtk {

bool GtkMainThreadRunner::run_on_main_thread(std::function<void()> task) {
  if (!open_.load()) return false;
  // The boxed task is freed by the destroy notify, whether or not it ran.
  auto* boxed = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return true;
}

}  // namespace plomira::platform::gtk
