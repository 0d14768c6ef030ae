#include "shell/window/first_page_load.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plomira::shell {
namespace {

using namespace std::chrono_literals;

// Timers that run only when the test says so.
class HeldTimers final : public platform::Timers {
 public:
  struct Task final : platform::PendingTask {
    Task(HeldTimers& owner, std::function<void()> task) : owner(owner), task(std::move(task)) {
      owner.waiting.push_back(this);
    }
    ~Task() override { std::erase(owner.waiting, this); }
    HeldTimers& owner;
    std::function<void()> task;
  };
  std::unique_ptr<platform::PendingTask> after(std::chrono::milliseconds delay,
                                               std::function<void()> task) override {
    delays.push_back(delay);
    return std::make_unique<Task>(*this, std::move(task));
  }
  void time_up() {
    ASSERT_EQ(waiting.size(), 1u);
    const auto task = waiting.front()->task;  // the task destroys its own handle
    task();
  }
  std::vector<std::chrono::milliseconds> delays;
  std::vector<Task*> waiting;
};

TEST(FirstPageLoad, RunsOnceWhenTheLoadFinishesAfterItsDocumentOrItsFailure) {
  // c: committed, f: failed, F: finished.
  const struct {
    std::string events;
    bool runs;
  } cases[] = {
      {"cF", true},   {"fF", true},
      {"cFcF", true}, {"F", false},  // a load refused on a vouched-for certificate, loaded again
      {"FcF", true},                 // ... and then the load again
      {"c", false},                  // committed, still loading
      {"f", false},                  // "finished" follows a failure
      {"", false},
  };
  for (const auto& c : cases) {
    HeldTimers timers;
    int runs = 0;
    FirstPageLoad load(timers, 3s, [&] { ++runs; });
    for (const char event : c.events) {
      if (event == 'c') load.committed();
      if (event == 'f') load.failed();
      if (event == 'F') load.finished();
    }
    EXPECT_EQ(runs, c.runs ? 1 : 0) << c.events;
    EXPECT_EQ(load.done(), c.runs) << c.events;
    // Settled: its timer is gone with it, so time running out later runs nothing more.
    EXPECT_EQ(timers.waiting.empty(), c.runs) << c.events;
  }
}

TEST(FirstPageLoad, TimeRunningOutRunsTheTaskAndLaterEventsRunItNoMore) {
  HeldTimers timers;
  int runs = 0;
  FirstPageLoad load(timers, 3s, [&] { ++runs; });
  EXPECT_EQ(timers.delays, std::vector{std::chrono::milliseconds(3s)});
  load.committed();
  timers.time_up();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(timers.waiting.empty());
  load.finished();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace plomira::shell
