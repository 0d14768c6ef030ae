#include "platform/gtk/gtk_event_loop.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <ranges>

namespace plomira::platform::gtk {

GtkEventLoop::GtkEventLoop(std::shared_ptr<GtkMainThreadRunner> runner)
    : runner_(std::move(runner)), windows_([this] { quit(); }) {}

bool GtkEventLoop::post_exit_request(int /*code*/) {
  return runner_->run_on_main_thread([this] { quit(); });
}

void GtkEventLoop::run() {
  assert_main_thread();
  // The session ends a program with SIGTERM (logging out, `kill`), a terminal with SIGINT or
  // SIGHUP: each ends it as Quit does, through the Exit step and with status 0.
  auto quit_on_signal = [](gpointer loop) -> gboolean {
    static_cast<GtkEventLoop*>(loop)->quit();
    return G_SOURCE_CONTINUE;
  };
  std::vector<guint> signal_sources;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    signal_sources.push_back(g_unix_signal_add(signal, quit_on_signal, this));
  running_ = true;
  gtk_main();
  running_ = false;
  for (guint source : signal_sources) g_source_remove(source);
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
