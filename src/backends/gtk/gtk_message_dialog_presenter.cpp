/*
 * Shows a native message dialog for a request and reports the answer through a callback. `present`
 * builds the dialog over the window its label names, numbers the buttons upward from
 * `accept_response`, and hands a heap-held `PendingAnswer` to the signal connections for the
 * dialog's "response" signal. On a response the dialog is destroyed and the callback learns
 * whether the first button was chosen.
 */
#include "backends/gtk/gtk_message_dialog_presenter.hpp"

#include <gtk/gtk.h>

#include <string>
#include <utility>

#include "backends/gtk/main_thread.hpp"

namespace plomira::backends::gtk {
namespace {

constexpr int accept_response = 1;  // the accepting button; every other button answers false

// The info kind and any value outside the listed cases give GTK_MESSAGE_INFO.
GtkMessageType message_type(ports::MessageDialogKind kind) {
  switch (kind) {
    case ports::MessageDialogKind::warning:
      return GTK_MESSAGE_WARNING;
    case ports::MessageDialogKind::error:
      return GTK_MESSAGE_ERROR;
    case ports::MessageDialogKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

}  // namespace

// The answer a shown dialog owes; lives as long as the dialog's connection, so a dialog destroyed
// unanswered drops it uncalled.
struct GtkMessageDialogPresenter::PendingAnswer {
  std::function<void(bool)> on_answer;

  void on_response(GtkDialog* dialog, gint response) {
    // The callback is taken out before the destroy, so it runs at most once.
    auto answer = std::exchange(on_answer, nullptr);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Closing the dialog from its title bar gives a negative GTK response, not 1, so it answers
    // false.
    if (answer) answer(response == accept_response);
  }
};

void GtkMessageDialogPresenter::present(const ports::MessageDialog& shown,
                                        std::function<void(bool)> on_answer) {
  assert_main_thread();
  // With a null parent GTK makes the dialog without a transient parent.
  GtkWindow* parent = windows_.find(shown.parent_window_label);
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(shown.kind), GTK_BUTTONS_NONE, "%s", shown.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", shown.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), shown.title.c_str());
  // Buttons get ids 1, 2, 3 in order: for "Save" and "Discard", Save is 1 and accepts, Discard is
  // 2 and answers false.
  int response = accept_response;
  for (const std::string& label : shown.buttons) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), response++);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), accept_response);

  // The connection owns the `PendingAnswer`, so it is freed with the dialog.
  signals_.connect<&PendingAnswer::on_response>(
      dialog, "response", std::make_unique<PendingAnswer>(PendingAnswer{std::move(on_answer)}),
      "a dialog's answer");
  // Runs before the dialog is shown, so the hook sees it before it is mapped.
  if (hooks_.dialog_created) hooks_.dialog_created(GTK_WINDOW(dialog));
  gtk_widget_show(dialog);
}

}  // namespace plomira::backends::gtk
