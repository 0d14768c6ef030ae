#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "app/application.hpp"
#include "app/end_signals.hpp"

namespace ports = plomira::ports;
using plomira::app::Application;

namespace {

// The main thread is the test's own thread; the loop's exit request, when it is taken, ends the
// "loop" at once on a thread that plays the main thread's part after the loop.
class FakeLoop final : public ports::EventLoop, public ports::MainThreadRunner {
 public:
  explicit FakeLoop(bool takes_requests) : takes_requests_(takes_requests) {}
  bool is_main_thread() const override { return std::this_thread::get_id() == main_; }
  bool post_exit_request(int code) override {
    if (!takes_requests_) return false;
    std::fprintf(stderr, "exit request %d\n", code);
    std::thread([this] {
      app->mark_loop_ended();
      app->exit_step();
    }).detach();
    return true;
  }
  void release_native_resources() override {
    if (while_releasing) while_releasing();
    std::fprintf(stderr, "released\n");
  }
  bool run_on_main_thread(std::function<void()>) override { return false; }

  Application* app = nullptr;
  std::function<void()> while_releasing;  // runs inside the Exit step, which holds its lock

 private:
  bool takes_requests_;
  std::thread::id main_ = std::this_thread::get_id();
};

std::shared_ptr<Application> make_app(std::shared_ptr<FakeLoop> loop) {
  auto app = std::make_shared<Application>(Application::Parts{
      .context = {},
      .environment = {{"/opt/Plomira.app/Contents/MacOS/plomira-planner", "--one", "two"}},
      .loop = loop,
      .runner = loop,
      .dialog_presenter = nullptr,
  });
  loop->app = app.get();
  app->set_relaunch_hook([](const plomira::app::EnvironmentSnapshot& env) {
    std::fprintf(stderr, "relaunch");
    for (const auto& arg : env.args) std::fprintf(stderr, " %s", arg.c_str());
    std::fprintf(stderr, "\n");
  });
  return app;
}

}  // namespace

TEST(ApplicationRestartDeathTest, FromAnotherThreadTheExitStepRelaunches) {
  EXPECT_EXIT(
      {
        auto app = make_app(std::make_shared<FakeLoop>(true));
        std::thread([&] { app->restart(); }).join();  // never returns: the process ends first
      },
      testing::ExitedWithCode(0),
      "exit request 2147483647\nrelaunch /opt/Plomira.app/Contents/MacOS/plomira-planner --one "
      "two");
}

TEST(ApplicationRestartDeathTest, WhenTheLoopIsGoneTheCallerRelaunchesItself) {
  EXPECT_EXIT(
      {
        auto app = make_app(std::make_shared<FakeLoop>(false));
        app->mark_loop_ended();
        std::thread([&] { app->restart(); }).join();
      },
      testing::ExitedWithCode(0), "^relaunch /opt/");
}

TEST(ApplicationRestartDeathTest, OnTheMainThreadItReleasesThenRelaunches) {
  EXPECT_EXIT(make_app(std::make_shared<FakeLoop>(true))->restart(), testing::ExitedWithCode(0),
              "^released\nrelaunch /opt/");
}

TEST(ApplicationRestartDeathTest, ExitStepWithoutRestartEndsWithStatusZero) {
  EXPECT_EXIT(
      {
        auto app = make_app(std::make_shared<FakeLoop>(true));
        app->mark_loop_ended();
        app->exit_step();
      },
      testing::ExitedWithCode(0), "^released\n$");
}

// The loop has ended and the Exit step is under way when the update-check thread asks for the
// restart: it must not wait for a lock the Exit step never gives back, and the relaunch happens.
TEST(ApplicationRestartDeathTest, RestartAskedForDuringTheExitStepStillRelaunches) {
  EXPECT_EXIT(
      {
        auto loop = std::make_shared<FakeLoop>(false);
        auto app = make_app(loop);
        loop->while_releasing = [&] {
          std::thread([&] { app->restart(); }).detach();
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (!app->restart_on_exit() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        };
        app->mark_loop_ended();
        app->exit_step();
      },
      testing::ExitedWithCode(0), "^released\nrelaunch /opt/");
}

// A signal to end that comes while the Exit step runs a restart (the session logging out just
// then, a second Ctrl+C) leaves the relaunch to happen and the status at 0.
TEST(ApplicationRestartDeathTest, AnEndSignalDuringTheExitStepKeepsTheRelaunch) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          if (!plomira::app::catch_end_signals()) std::_Exit(3);
          auto loop = std::make_shared<FakeLoop>(true);
          auto app = make_app(loop);
          loop->while_releasing = [signal] { std::raise(signal); };
          app->restart();
        },
        testing::ExitedWithCode(0), "^released\nrelaunch /opt/")
        << strsignal(signal);
  }
}

// Before the loop runs, such a signal ends nothing: the process goes on until its loop starts,
// sees the end asked for and leaves through the Exit step, as Quit does.
TEST(ApplicationRestartDeathTest, AnEndSignalBeforeTheLoopRunsEndsAsQuitDoes) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          const auto end_signals = plomira::app::catch_end_signals();
          if (!end_signals || plomira::app::end_signal_came(*end_signals)) std::_Exit(3);
          std::raise(signal);
          std::fprintf(stderr, "alive\n");
          if (!plomira::app::end_signal_came(*end_signals)) std::_Exit(4);
          // Still readable for a second look: the loop may ask before it watches.
          if (!plomira::app::end_signal_came(*end_signals)) std::_Exit(5);
          auto app = make_app(std::make_shared<FakeLoop>(true));
          app->mark_loop_ended();
          app->exit_step();
        },
        testing::ExitedWithCode(0), "^alive\nreleased\n$")
        << strsignal(signal);
  }
}
