/*
 * Runs the task once, when the first page load settles or the timer fires, whichever comes first.
 * The load events only set flags, and finished settles once either flag is set.
 */
#include "shell/window/first_page_load.hpp"

#include <utility>

namespace plomira::shell {

FirstPageLoad::FirstPageLoad(platform::Timers& timers, std::chrono::milliseconds at_most,
                             std::function<void()> task)
    : task_(std::move(task)), time_up_(timers.after(at_most, [this] { settle(); })) {}

void FirstPageLoad::committed() { committed_ = true; }

void FirstPageLoad::failed() { failed_ = true; }

void FirstPageLoad::finished() {
  if (committed_ || failed_) settle();
}

void FirstPageLoad::settle() {
  if (!task_) return;
  // Emptying task_ before running it makes every later settle return at once.
  auto task = std::exchange(task_, nullptr);
  time_up_.reset();
  task();
}

}  // namespace plomira::shell
