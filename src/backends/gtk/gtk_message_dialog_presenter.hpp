#pragma once
#include "backends/gtk/signal_connections.hpp"
#include "backends/gtk/window_hooks.hpp"
#include "backends/gtk/window_store.hpp"
#include "ports/message_dialog.hpp"

namespace plomira::backends::gtk {

// Native message dialogs: the title as headline, the message below it, the buttons in the
// dialog's order with the first as default. Modal over the parent window when it exists, else
// modal to the application. Never blocks: the answer arrives by callback.
// Main thread only; other threads reach it through the dialog facility, which queues the request
// onto the main thread and waits there for the answer.
class GtkMessageDialogPresenter final : public ports::MessageDialogPresenter {
 public:
  GtkMessageDialogPresenter(const WindowStore& windows, const WindowHooks& hooks)
      : windows_(windows), hooks_(hooks) {}
  void present(const ports::MessageDialog& shown, std::function<void(bool)> on_answer) override;

 private:
  struct PendingAnswer;
  const WindowStore& windows_;
  const WindowHooks& hooks_;
  SignalConnections signals_;
};

}  // namespace plomira::backends::gtk
