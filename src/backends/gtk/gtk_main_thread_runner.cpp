#include "backends/gtk/gtk_main_thread_runner.hpp"

#include <glib.h>

#include "base/c_callback_guard.hpp"

namespace plomira::backends::gtk {

bool GtkMainThreadRunner::run_on_main_thread(std::function<void()> task) {
  if (!open_.load()) return false;
  // Always a new source, never run here: invoking on the default context would run the task on the
  // calling thread whenever that thread can own the context (the main thread itself, or any thread
  // once the loop has ended), so a queued task could re-enter its caller.
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        base::guard_c_callback("a task queued for the main thread",
                               [data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return true;
}

}  // namespace plomira::backends::gtk
