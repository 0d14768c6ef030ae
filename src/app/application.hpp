#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "app/dialog_facility.hpp"
#include "app/environment.hpp"
#include "config/app_context.hpp"
#include "ports/event_loop.hpp"
#include "ports/main_thread_runner.hpp"
#include "ports/message_dialog.hpp"
#include "ports/privileged_runner.hpp"

namespace plomira::app {

// Starts the new process for a restart and ends this one with status 0; never returns.
using RelaunchHook = std::function<void(const EnvironmentSnapshot&)>;

// The running application. Reached from every thread through an AppHandle; everything it hands
// out is either immutable after start-up or safe to use from any thread.
class Application {
 public:
  struct Parts {
    config::AppContext context;
    EnvironmentSnapshot environment;
    std::shared_ptr<ports::EventLoop> loop;
    std::shared_ptr<ports::MainThreadRunner> runner;
    std::shared_ptr<ports::MessageDialogPresenter> dialog_presenter;
  };
  explicit Application(Parts parts);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const config::AppContext& context() const { return context_; }
  const config::Config& config() const { return context_.config; }
  const config::PackageInfo& package() const { return context_.package; }
  const EnvironmentSnapshot& environment() const { return environment_; }
  ports::MainThreadRunner& main_thread_runner() const { return *runner_; }
  std::shared_ptr<ports::MainThreadRunner> main_thread_runner_ptr() const { return runner_; }
  ports::EventLoop& event_loop() const { return *loop_; }
  const DialogFacility& dialogs() const { return dialogs_; }
  std::shared_ptr<ports::MessageDialogPresenter> dialog_presenter() const {
    return dialog_presenter_;
  }

  // Runs shell commands with administrator rights for the installation; empty until a platform
  // provides one.
  void set_privileged_runner(std::shared_ptr<ports::PrivilegedRunner> runner);
  std::shared_ptr<ports::PrivilegedRunner> privileged_runner() const;

  // The relaunch the Exit step runs when a restart was asked for. Set once while the application
  // is built; without one a restart just ends the process with status 0.
  void set_relaunch_hook(RelaunchHook hook);

  bool restart_on_exit() const { return ending_.load() == Ending::relaunch; }

  // Restarts into the installed version; never returns. From another thread: sets the
  // restart-on-exit flag, asks the loop to exit and sleeps for good (the Exit step relaunches);
  // when the loop no longer takes requests, or on the main thread, runs the Exit step itself.
  [[noreturn]] void restart();

  // Tells the application its loop has returned, so restarts from now on run the Exit step
  // themselves. Main thread, right after the loop.
  void mark_loop_ended();

  // The Exit step: releases native resources (on the main thread), then relaunches when the flag
  // is set, else ends the process with status 0. Runs at most once; a second caller blocks until
  // the process is gone.
  [[noreturn]] void exit_step();

 private:
  config::AppContext context_;
  EnvironmentSnapshot environment_;
  std::shared_ptr<ports::EventLoop> loop_;
  std::shared_ptr<ports::MainThreadRunner> runner_;
  std::shared_ptr<ports::MessageDialogPresenter> dialog_presenter_;
  DialogFacility dialogs_;

  mutable std::mutex slots_mutex_;
  std::shared_ptr<ports::PrivilegedRunner> privileged_runner_;
  RelaunchHook relaunch_;

  // How the process ends: undecided until a restart asks for the relaunch (the restart-on-exit
  // flag) or the Exit step settles on a plain end. Whichever comes first wins.
  enum class Ending { undecided, relaunch, plain };
  std::atomic<Ending> ending_{Ending::undecided};
  std::atomic<bool> loop_ended_{false};
  // Lets only one thread run the Exit step; it is held until the process is gone.
  std::mutex exit_mutex_;
};

// A cloneable, thread-safe shared reference to the running application.
using AppHandle = std::shared_ptr<Application>;

}  // namespace plomira::app
