#include "platform/gtk/gtk_event_loop.hpp"

#include <gtk/gtk.h>

#include <ranges>

namespace plomira::platform::gtk {

GtkEventLoop::GtkEventLoop(std::shared_ptr<GtkMainThreadRunner> runner)
    : runner_(std::move(runner)),
      main_thread_(std::this_thread::get_id()),
      windows_([this] { quit(); }) {}

bool GtkEventLoop::post_exit_request(int /*code*/) {
  return runner_->run_on_main_thread([this] { quit(); });
}

void GtkEventLoop::run() {
  running_ = true;
  gtk_main();
  running_ = false;
  runner_->close();
}

void GtkEventLoop::quit() {
  if (running_) gtk_main_quit();
  running_ = false;
}

void GtkEventLoop::release_native_resources() {
  if (released_) return;
  released_ = true;
  windows_.destroy_all();
  for (auto& release : releases_ | std::views::reverse) release();
  releases_.clear();
}

}  // namespace plomira::platform::gtk
