#include "backends/gtk/gtk_event_loop.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <ranges>

namespace plomira::platform::gtk {

GtkEventLoop::GtkEventLoop(std::shared_ptr<GtkMainThreadRunner> runner)
    : runner_(std::move(runner)), windows_([this] { quit(); }) {}

bool GtkEventLoop::post_exit_request(int /*code*/) {
  return runner_->run_on_main_thread([this] { quit(); });
}

void GtkEventLoop::run(int end_signals) {
  assert_main_thread();
  // The session ends a program with SIGTERM (logging out, `kill`), a terminal with SIGINT or
  // SIGHUP: the process catches them from its start (app/end_signals), and this watch ends the
  // loop as Quit does, also for a signal that came before the loop ran.
  auto quit_on_signal = [](gint, GIOCondition, gpointer loop) -> gboolean {
    static_cast<GtkEventLoop*>(loop)->quit();
    return G_SOURCE_REMOVE;
  };
  const guint signal_watch = g_unix_fd_add(end_signals, G_IO_IN, quit_on_signal, this);
  running_ = true;
  gtk_main();
  running_ = false;
  // Already gone when a signal ended the loop; g_source_remove would complain then.
  if (GSource* watch = g_main_context_find_source_by_id(nullptr, signal_watch))
    g_source_destroy(watch);
  runner_->close();
}

void GtkEventLoop::quit() {
  assert_main_thread();
  if (running_) gtk_main_quit();
  running_ = false;
}

void GtkEventLoop::release_native_resources() {
  assert_main_thread();
  if (released_) return;
  released_ = true;
  windows_.destroy_all();
  for (auto& release : releases_ | std::views::reverse) release();
  releases_.clear();
}

}  // namespace plomira::platform::gtk
