#include "app/dialog_facility.hpp"

#include <condition_variable>
#include <mutex>

#include "app/shown_dialog.hpp"

namespace plomira::app {
namespace {

// The rendezvous between the waiting thread and the main thread. Whoever holds the last reference
// to an unanswered answer slot has dropped the dialog: its destructor wakes the waiter with
// nothing, so a task that never runs (or a dialog torn down unanswered) can't leave it hanging.
struct Rendezvous {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  std::optional<bool> answer;

  void settle(std::optional<bool> value) {
    {
      std::lock_guard lock(mutex);
      if (done) return;
      done = true;
      answer = value;
    }
    answered.notify_all();
  }
};

struct AnswerSlot {
  explicit AnswerSlot(std::shared_ptr<Rendezvous> r) : rendezvous(std::move(r)) {}
  AnswerSlot(const AnswerSlot&) = delete;
  AnswerSlot& operator=(const AnswerSlot&) = delete;
  ~AnswerSlot() { rendezvous->settle(std::nullopt); }
  std::shared_ptr<Rendezvous> rendezvous;
};

}  // namespace

DialogFacility::DialogFacility(std::string default_title,
                               std::shared_ptr<ports::MainThreadRunner> runner,
                               std::shared_ptr<ports::MessageDialogPresenter> presenter,
                               std::shared_ptr<const ports::EventLoop> loop)
    : default_title_(std::move(default_title)),
      runner_(std::move(runner)),
      presenter_(std::move(presenter)),
      loop_(std::move(loop)) {}

ports::MessageDialogRequest DialogFacility::request(std::string message) const {
  ports::MessageDialogRequest request;
  request.title = default_title_;
  request.message = std::move(message);
  return request;
}

std::optional<bool> DialogFacility::show_blocking(
    const ports::MessageDialogRequest& request) const {
  if (loop_ && loop_->is_main_thread()) return std::nullopt;
  auto rendezvous = std::make_shared<Rendezvous>();
  {
    auto slot = std::make_shared<AnswerSlot>(rendezvous);
    const bool queued = runner_->run_on_main_thread(
        [slot, presenter = presenter_, dialog = shown_dialog(request)]() mutable {
          presenter->present(dialog, [slot](bool accepted) { slot->rendezvous->settle(accepted); });
        });
    if (!queued) return std::nullopt;
  }
  std::unique_lock lock(rendezvous->mutex);
  rendezvous->answered.wait(lock, [&] { return rendezvous->done; });
  return rendezvous->answer;
}

}  // namespace plomira::app
