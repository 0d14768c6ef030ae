#pragma once
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/event_loop.hpp"
#include "platform/gtk/gtk_main_thread_runner.hpp"
#include "platform/gtk/window_store.hpp"

namespace plomira::platform::gtk {

// The GTK main loop on the main thread, with its window store.
class GtkEventLoop final : public EventLoop {
 public:
  explicit GtkEventLoop(std::shared_ptr<GtkMainThreadRunner> runner);

  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  bool post_exit_request(int code) override;
  void release_native_resources() override;

  // Main thread: runs the loop until an exit request; the runner refuses work afterwards.
  void run();
  // Main thread: stops the loop (the exit request of the last window, Quit, a fatal error).
  void quit();

  WindowStore& windows() { return windows_; }
  // Main thread: something to release in the Exit step, after the windows (last added, first run).
  void on_release(std::function<void()> release) { releases_.push_back(std::move(release)); }

 private:
  std::shared_ptr<GtkMainThreadRunner> runner_;
  std::thread::id main_thread_;
  WindowStore windows_;
  std::vector<std::function<void()>> releases_;
  bool running_ = false;
  bool released_ = false;
};

}  // namespace plomira::platform::gtk
