/*
 * Runs gtk_main on the main thread. running_ makes quit() call gtk_main_quit only inside a running
 * loop. When the loop ends, the runner is closed so later posts are refused. Teardown destroys the
 * windows, then runs the registered releases newest first, only once.
 */
#include "backends/gtk/gtk_event_loop.hpp"

#include <gtk/gtk.h>

#include <ranges>

namespace plomira::backends::gtk {

GtkEventLoop::GtkEventLoop(std::shared_ptr<GtkMainThreadRunner> runner)
    : runner_(std::move(runner)) {}

bool GtkEventLoop::post_exit_request(int /*code*/) {
  return runner_->run_on_main_thread([this] { quit(); });
}

void GtkEventLoop::run() {
  assert_main_thread();
  running_ = true;
  gtk_main();
  running_ = false;
  // Closed after gtk_main returns, so post_exit_request reports false from then on.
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

}  // namespace plomira::backends::gtk
