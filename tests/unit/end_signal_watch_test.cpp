/*
 * Tests EndSignalWatch, which reads the read end of a signal pipe and asks an event loop to exit.
 * RequestCountingLoop records the exit codes it is given under a mutex, and lets the test wait for
 * the first one. SignalPipe is a non-blocking, close-on-exec pipe whose one-byte writes stand for
 * signals. The tests check three things: any number of signals, even one written before the watch
 * started, yields a single exit request with code 0; ending the watch without a signal returns
 * promptly and asks nothing; and a later signal reaches nobody.
 */
#include "app/end_signal_watch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace plomira::app {
namespace {

using namespace std::chrono_literals;

// The loop as another thread reaches it: the exit requests it was given.
class RequestCountingLoop final : public ports::EventLoop {
 public:
  // Always false: the loop is reached here only from the watch's side, never from the main thread.
  bool is_main_thread() const override { return false; }
  bool post_exit_request(int code) override {
    {
      std::lock_guard lock(mutex_);
      codes_.push_back(code);
    }
    changed_.notify_all();
    return true;
  }
  void release_native_resources() override {}

  // The requests once one came, or after `at_most`.
  std::vector<int> requests(std::chrono::milliseconds at_most) {
    std::unique_lock lock(mutex_);
    // Waits until at least one code has come or at_most has passed, then returns every code so
    // far; a wait of 0ms returns at once.
    changed_.wait_for(lock, at_most, [&] { return !codes_.empty(); });
    return codes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> codes_;
};

// The pipe the signal handlers write to, standing in for the real one.
struct SignalPipe {
  // Non-blocking, so a write for a signal never stalls the test.
  SignalPipe() { EXPECT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0); }
  ~SignalPipe() {
    close(ends[0]);
    close(ends[1]);
  }
  void signal() const { ASSERT_EQ(write(ends[1], "x", 1), 1); }
  int ends[2] = {-1, -1};
};

TEST(EndSignalWatch, ASignalAsksTheLoopToExitOnceAsQuitDoes) {
  SignalPipe pipe;
  auto loop = std::make_shared<RequestCountingLoop>();
  auto watch = EndSignalWatch::start(pipe.ends[0], loop);
  ASSERT_TRUE(watch) << watch.error();
  EXPECT_TRUE(loop->requests(100ms).empty());
  pipe.signal();
  // Two signals must still give a single exit request.
  pipe.signal();
  EXPECT_EQ(loop->requests(10s), std::vector<int>{0});
  // After the watch has ended there is still exactly one request, so the second signal added none.
  watch->reset();
  EXPECT_EQ(loop->requests(0ms), std::vector<int>{0});
}

TEST(EndSignalWatch, ASignalThatCameBeforeTheWatchCountsToo) {
  SignalPipe pipe;
  pipe.signal();
  auto loop = std::make_shared<RequestCountingLoop>();
  auto watch = EndSignalWatch::start(pipe.ends[0], loop);
  ASSERT_TRUE(watch) << watch.error();
  EXPECT_EQ(loop->requests(10s), std::vector<int>{0});
}

TEST(EndSignalWatch, EndingTheWatchWithoutASignalAsksNothingAndDoesNotWait) {
  SignalPipe pipe;
  auto loop = std::make_shared<RequestCountingLoop>();
  const auto before = std::chrono::steady_clock::now();
  {
    auto watch = EndSignalWatch::start(pipe.ends[0], loop);
    ASSERT_TRUE(watch) << watch.error();
  }
  // The 5 s bound shows that ending the watch does not wait for a signal to arrive.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  // A signal after the watch's end reaches nobody.
  pipe.signal();
  EXPECT_TRUE(loop->requests(100ms).empty());
}

}  // namespace
}  // namespace plomira::app
