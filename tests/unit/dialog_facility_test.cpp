/*
 * Checks DialogFacility against a fake main thread and a fake presenter. FakeMainThread runs
 * queued tasks on its own thread and can pause, refuse new work or drop its queue. FakePresenter
 * answers at once or never. The tests cover the request defaults, the blocking wait for an answer,
 * and each way a dialog can end without one: queueing refused, the queued task dropped, the
 * callback never called, or a call made from the main thread itself.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "app/dialog_facility.hpp"

namespace ports = plomira::ports;
using plomira::app::DialogFacility;

namespace {

// A main thread of its own: runs queued tasks until closed; closing drops what is still queued.
class FakeMainThread final : public ports::MainThreadRunner, public ports::EventLoop {
 public:
  // thread_ is declared last, so the mutex, condition variable, queue and flags are all built
  // before loop() starts on the new thread.
  FakeMainThread() : thread_([this] { loop(); }) {}
  // Pending tasks are destroyed unrun before the join, so the loop can exit even while paused.
  ~FakeMainThread() override {
    close(/*drop_queued=*/true);
    thread_.join();
  }

  // Once closed, the runner refuses new work and returns false, which is how a caller learns the
  // loop is gone.
  bool run_on_main_thread(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    tasks_.push_back(std::move(task));
    wake_.notify_all();
    return true;
  }
  // The loop thread stands for the main thread.
  bool is_main_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }
  bool post_exit_request(int) override { return false; }
  void release_native_resources() override {}

  // Stops taking work; with `drop_queued` the queued tasks are destroyed without running.
  void close(bool drop_queued) {
    // Dropped tasks are moved here and destroyed when this function returns, after the lock is
    // released.
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      open_ = false;
      if (drop_queued) dropped.swap(tasks_);
      wake_.notify_all();
    }
  }
  // paused_ is atomic because it is set without the mutex; pause sends no wake-up and only holds
  // back tasks that have not started.
  void pause() { paused_ = true; }

 private:
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        // Wakes for work while not paused, or for a close.
        wake_.wait(lock, [&] { return (!tasks_.empty() && !paused_) || !open_; });
        // If the queue is empty or paused, the loop ends only once closed; otherwise it waits
        // again. A close(false) still lets queued tasks run first.
        if (tasks_.empty() || paused_) {
          if (!open_) return;
          continue;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // The task runs outside the lock, so it can queue more work without deadlocking.
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool open_ = true;
  std::atomic<bool> paused_{false};
  std::thread thread_;
};

// Answers every dialog with a fixed choice on the main thread, or keeps the callback unanswered.
class FakePresenter final : public ports::MessageDialogPresenter {
 public:
  // drop never calls on_answer, so the callback is destroyed unanswered when present returns.
  enum class Behaviour { accept, decline, drop };
  explicit FakePresenter(Behaviour behaviour) : behaviour_(behaviour) {}
  void present(const ports::MessageDialog& dialog, std::function<void(bool)> on_answer) override {
    // Every dialog presented is recorded, answered or not.
    seen.push_back(dialog);
    if (behaviour_ == Behaviour::accept) on_answer(true);
    if (behaviour_ == Behaviour::decline) on_answer(false);
  }
  std::vector<ports::MessageDialog> seen;

 private:
  Behaviour behaviour_;
};

struct Fixture {
  explicit Fixture(FakePresenter::Behaviour behaviour)
      : main(std::make_shared<FakeMainThread>()),
        presenter(std::make_shared<FakePresenter>(behaviour)),
        dialogs("Plomira", main, presenter, main) {}
  std::shared_ptr<FakeMainThread> main;
  std::shared_ptr<FakePresenter> presenter;
  DialogFacility dialogs;
};

}  // namespace

TEST(DialogFacility, RequestDefaultsToThePackageNameAndAPlainOk) {
  Fixture f(FakePresenter::Behaviour::accept);
  const auto request = f.dialogs.request("Er is een update");
  EXPECT_EQ(request.title, "Plomira");
  EXPECT_EQ(request.message, "Er is een update");
  EXPECT_EQ(request.kind, ports::MessageDialogKind::info);
  EXPECT_EQ(request.buttons.set, ports::MessageDialogButtons::Set::ok);
  EXPECT_FALSE(request.parent_window_label);
}

TEST(DialogFacility, WaitsForTheAnswerGivenOnTheMainThread) {
  for (auto [behaviour, expected] : {std::pair{FakePresenter::Behaviour::accept, true},
                                     std::pair{FakePresenter::Behaviour::decline, false}}) {
    Fixture f(behaviour);
    // The presenter answers synchronously on the main thread, and show_blocking returns that
    // answer.
    EXPECT_EQ(f.dialogs.show_blocking(f.dialogs.request("vraag")), expected);
    ASSERT_EQ(f.presenter->seen.size(), 1u);
    EXPECT_EQ(f.presenter->seen[0].message, "vraag");
  }
}

TEST(DialogFacility, NothingWhenTheDialogCannotBeShown) {
  {  // queueing refused: the loop is gone
    Fixture f(FakePresenter::Behaviour::accept);
    // close(false) makes every later run_on_main_thread return false.
    f.main->close(false);
    EXPECT_EQ(f.dialogs.show_blocking(f.dialogs.request("vraag")), std::nullopt);
  }
  {  // queued, then dropped unrun when the loop ended
    Fixture f(FakePresenter::Behaviour::accept);
    // While paused, the queued task stays unrun, so show_blocking is still waiting after 200 ms;
    // close(true) then destroys the task and the wait ends with no answer.
    f.main->pause();
    auto answer = std::async(std::launch::async,
                             [&] { return f.dialogs.show_blocking(f.dialogs.request("vraag")); });
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    f.main->close(true);
    EXPECT_EQ(answer.get(), std::nullopt);
    EXPECT_TRUE(f.presenter->seen.empty());
  }
  {  // shown, then torn down without an answer
    // The dialog is shown, but its callback is destroyed without ever being called.
    Fixture f(FakePresenter::Behaviour::drop);
    EXPECT_EQ(f.dialogs.show_blocking(f.dialogs.request("vraag")), std::nullopt);
  }
}

// show_blocking called on the main thread returns nullopt at once instead of waiting for a task
// that thread could never run; the promise carries that result out.
TEST(DialogFacility, RefusesToWaitOnTheMainThreadItself) {
  Fixture f(FakePresenter::Behaviour::accept);
  std::promise<std::optional<bool>> result;
  f.main->run_on_main_thread(
      [&] { result.set_value(f.dialogs.show_blocking(f.dialogs.request("vraag"))); });
  EXPECT_EQ(result.get_future().get(), std::nullopt);
}
