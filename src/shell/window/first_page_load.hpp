#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "ports/timers.hpp"

namespace plomira::shell {

// Runs a task once, when the first window's page load has settled or after a while, whichever
// comes first: work that need not come before the page's first paint waits for it this way. A load
// settles when it finishes after its document was committed, or after it failed. A load the engine
// finishes with neither (one refused on a certificate that the test builds vouch for and load
// again) is not the one awaited. The desktop reports the page's load events. Main thread only.
class FirstPageLoad {
 public:
  FirstPageLoad(platform::Timers& timers, std::chrono::milliseconds at_most,
                std::function<void()> task);
  FirstPageLoad(const FirstPageLoad&) = delete;
  FirstPageLoad& operator=(const FirstPageLoad&) = delete;

  void committed();
  void failed();  // "finished" follows
  void finished();

  bool done() const { return !task_; }

 private:
  void settle();

  std::function<void()> task_;
  std::unique_ptr<platform::PendingTask> time_up_;
  bool committed_ = false;
  bool failed_ = false;
};

}  // namespace plomira::shell
