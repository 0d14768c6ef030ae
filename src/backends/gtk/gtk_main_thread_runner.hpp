#pragma once
#include <atomic>

#include "ports/main_thread_runner.hpp"

namespace plomira::backends::gtk {

// Queues tasks into the GLib main context, from any thread: the one way other threads reach the
// GTK layer. After close() (the loop has ended) it refuses work.
class GtkMainThreadRunner final : public ports::MainThreadRunner {
 public:
  bool run_on_main_thread(std::function<void()> task) override;
  void close() { open_.store(false); }

 private:
  std::atomic<bool> open_{true};
};

}  // namespace plomira::backends::gtk
