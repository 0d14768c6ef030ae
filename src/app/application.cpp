#include "app/application.hpp"

#include <climits>
#include <thread>

#include "app/process_end.hpp"

namespace plomira::app {

Application::Application(Parts parts)
    : context_(std::move(parts.context)),
      environment_(std::move(parts.environment)),
      loop_(std::move(parts.loop)),
      runner_(std::move(parts.runner)),
      dialog_presenter_(std::move(parts.dialog_presenter)),
      dialogs_(context_.package.name, runner_, dialog_presenter_, loop_) {}

void Application::set_privileged_runner(std::shared_ptr<ports::PrivilegedRunner> runner) {
  std::lock_guard lock(slots_mutex_);
  privileged_runner_ = std::move(runner);
}

std::shared_ptr<ports::PrivilegedRunner> Application::privileged_runner() const {
  std::lock_guard lock(slots_mutex_);
  return privileged_runner_;
}

void Application::set_relaunch_hook(RelaunchHook hook) {
  std::lock_guard lock(slots_mutex_);
  relaunch_ = std::move(hook);
}

void Application::mark_loop_ended() { loop_ended_.store(true); }

void Application::restart() {
  // The flag is set before anything can block: a restart asked for while the Exit step is already
  // running is still seen by it.
  Ending expected = Ending::undecided;
  if (!ending_.compare_exchange_strong(expected, Ending::relaunch)) {
    // Another restart is on its way, or the process is ending this very moment.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  // The posted code only marks the request as a restart; the loop still ends with status 0.
  if (!loop_ended_.load() && !loop_->is_main_thread() && loop_->post_exit_request(INT_MAX)) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  exit_step();
}

void Application::exit_step() {
  exit_mutex_.lock();  // held until the process ends
  if (loop_->is_main_thread()) loop_->release_native_resources();
  // Decided as late as possible, and once: a restart that comes later finds the end settled.
  Ending expected = Ending::undecided;
  if (!ending_.compare_exchange_strong(expected, Ending::plain)) {
    RelaunchHook relaunch;
    {
      std::lock_guard lock(slots_mutex_);
      relaunch = relaunch_;
    }
    if (relaunch) relaunch(environment_);
  }
  end_process(0);
}

}  // namespace plomira::app
