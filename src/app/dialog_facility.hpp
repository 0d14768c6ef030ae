#pragma once
#include <memory>
#include <optional>
#include <string>

#include "ports/event_loop.hpp"
#include "ports/main_thread_runner.hpp"
#include "ports/message_dialog.hpp"

namespace plomira::app {

// Native message dialogs for threads other than the main one: the dialog is shown on the main
// thread through the main-thread runner while the calling thread waits for the answer.
class DialogFacility {
 public:
  DialogFacility(std::string default_title, std::shared_ptr<ports::MainThreadRunner> runner,
                 std::shared_ptr<ports::MessageDialogPresenter> presenter,
                 std::shared_ptr<const ports::EventLoop> loop);

  // A request with the facility's defaults: the package name as title, kind info, a plain OK
  // button, no parent (the main window).
  ports::MessageDialogRequest request(std::string message) const;

  // Shows the dialog and blocks until it is answered: true for the accepting button (the first
  // custom button, OK or Yes), false for any other ending. Nothing when the dialog could not be
  // shown: queueing failed, the task was dropped without running (the loop ended), or the caller is
  // the main thread, which must never wait on itself.
  std::optional<bool> show_blocking(const ports::MessageDialogRequest& request) const;

 private:
  std::string default_title_;
  std::shared_ptr<ports::MainThreadRunner> runner_;
  std::shared_ptr<ports::MessageDialogPresenter> presenter_;
  std::shared_ptr<const ports::EventLoop> loop_;
};

}  // namespace plomira::app
