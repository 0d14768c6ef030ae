/*
 * Shows a modal GTK message dialog for a request and reports, at most once, whether its accepting
 * button was chosen. Buttons are numbered from accept_response in label order, so only the first
 * label accepts. The answer callback rides on the dialog as object data and is taken out by the
 * response handler before the dialog is destroyed.
 */
#include "platform/gtk/gtk_message_dialog_presenter.hpp"

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "app/c_callback_guard.hpp"

namespace plomira::platform::gtk {
namespace {

constexpr int accept_response = 1;  // the accepting button; every other button answers false

// info, like any value not listed, shows as an information message.
GtkMessageType message_type(MessageDialogKind kind) {
  switch (kind) {
    case MessageDialogKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageDialogKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageDialogKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// The labels in order; the first one accepts.
std::vector<std::string> button_labels(const MessageDialogButtons& buttons) {
  using Set = MessageDialogButtons::Set;
  switch (buttons.set) {
    case Set::ok:
      return {"OK"};
    case Set::ok_cancel:
      return {"OK", "Cancel"};
    case Set::yes_no:
      return {"Yes", "No"};
    case Set::yes_no_cancel:
      return {"Yes", "No", "Cancel"};
    case Set::ok_custom:
      return {buttons.ok_label};
    case Set::ok_cancel_custom:
      return {buttons.ok_label, buttons.cancel_label};
    case Set::yes_no_cancel_custom:
      return {buttons.yes_label, buttons.no_label, buttons.cancel_label};
  }
  // Only reached for a value outside the listed sets.
  return {"OK"};
}

}  // namespace

void GtkMessageDialogPresenter::present(const MessageDialogRequest& request,
                                        std::function<void(bool)> on_answer) {
  // The parent is looked up by label, "main" when the request names none.
  GtkWindow* parent = windows_.find(request.parent_window_label.value_or("main"));
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(request.kind), GTK_BUTTONS_NONE, "%s", request.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  // Example: yes_no_cancel gives Yes 1, No 2, Cancel 3; only 1 accepts, and any other id, GTK's
  // own negative responses included, answers false.
  int response = accept_response;
  for (const std::string& label : button_labels(request.buttons)) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), response++);
  }
  // Enter activates the accepting button.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), accept_response);

  // The callback lives as long as the dialog; a dialog destroyed unanswered drops it uncalled.
  auto* answer = new std::function<void(bool)>(std::move(on_answer));
  g_object_set_data_full(G_OBJECT(dialog), "plomira-answer", answer, [](gpointer data) {
    delete static_cast<std::function<void(bool)>*>(data);
  });
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint id, gpointer) {
                     app::guard_c_callback("a dialog's answer", [&] {
                       auto* callback = static_cast<std::function<void(bool)>*>(
                           g_object_get_data(G_OBJECT(d), "plomira-answer"));
                       // Taken out before the destroy, which frees the stored function; a second
                       // response then finds it empty and calls nothing.
                       auto answer_now = std::exchange(*callback, nullptr);
                       // The dialog is gone before the caller hears the answer.
                       gtk_widget_destroy(GTK_WIDGET(d));
                       if (answer_now) answer_now(id == accept_response);
                     });
                   }),
                   nullptr);
  // The hook sees the dialog before it is shown.
  if (hooks_.dialog_created) hooks_.dialog_created(GTK_WINDOW(dialog));
  gtk_widget_show(dialog);
}

}  // namespace plomira::platform::gtk
