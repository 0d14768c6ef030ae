#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "backends/gtk/gtk_main_thread_runner.hpp"
#include "backends/gtk/main_thread.hpp"
#include "backends/gtk/window_store.hpp"
#include "ports/event_loop.hpp"

namespace plomira::backends::gtk {

// The GTK main loop on the main thread, with its window store. The thread that makes it is the
// main thread from then on. Main thread only, except `is_main_thread` and `post_exit_request`.
class GtkEventLoop final : public ports::EventLoop {
 public:
  explicit GtkEventLoop(std::shared_ptr<GtkMainThreadRunner> runner);

  bool is_main_thread() const override { return backends::gtk::is_main_thread(); }
  bool post_exit_request(int code) override;
  void release_native_resources() override;

  // Main thread: runs the loop until an exit request; the runner refuses work afterwards.
  void run();
  // Main thread: stops the loop (an exit request, a failed Ready step).
  void quit();

  WindowStore& windows() {
    assert_main_thread();
    return windows_;
  }
  // Main thread: something to release in the Exit step, after the windows (last added, first run).
  void on_release(std::function<void()> release) {
    assert_main_thread();
    releases_.push_back(std::move(release));
  }

 private:
  MainThreadClaim main_thread_;
  std::shared_ptr<GtkMainThreadRunner> runner_;
  WindowStore windows_;
  std::vector<std::function<void()>> releases_;
  bool running_ = false;
  bool released_ = false;
};

}  // namespace plomira::backends::gtk
