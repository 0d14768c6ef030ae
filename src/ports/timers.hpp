#pragma once
#include <chrono>
#include <functional>
#include <memory>

namespace plomira::ports {

// A task waiting for its time; destroying it before then cancels it.
class PendingTask {
 public:
  virtual ~PendingTask() = default;
};

// One-shot timers of the event loop: nothing runs in between, so waiting costs no processor
// time. Main thread only.
class Timers {
 public:
  virtual ~Timers() = default;
  // Runs `task` once on the main thread after `delay`, unless the returned handle goes first.
  // The task may destroy its own handle.
  [[nodiscard]] virtual std::unique_ptr<PendingTask> after(std::chrono::milliseconds delay,
                                                           std::function<void()> task) = 0;
};

}  // namespace plomira::ports
