#pragma once
#include <functional>

namespace plomira::ports {

// Queues work into the event loop from any thread. The one way other threads reach windows,
// web views, menus and dialogs.
class MainThreadRunner {
 public:
  virtual ~MainThreadRunner() = default;
  // Queues `task` to run once on the main thread. False when the loop no longer takes work; a
  // queued task that never runs (the loop ended first) is destroyed without being called.
  virtual bool run_on_main_thread(std::function<void()> task) = 0;
};

}  // namespace plomira::ports
