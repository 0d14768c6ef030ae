/*
 * Turns a dialog request into the dialog the desktop shows. The request's button set becomes a
 * list of labels, either fixed English ones or the request's own, and a missing parent window
 * falls back to the window labelled "main".
 */
#include "app/shown_dialog.hpp"

#include <string>
#include <vector>

namespace plomira::app {
namespace {

constexpr const char* kMainWindowLabel = "main";

std::vector<std::string> button_labels(const ports::MessageDialogButtons& buttons) {
  using Set = ports::MessageDialogButtons::Set;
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
  // Reached when buttons.set holds a value the switch does not handle; such a dialog gets a single
  // OK button.
  return {"OK"};
}

}  // namespace

ports::MessageDialog shown_dialog(const ports::MessageDialogRequest& request) {
  return {.title = request.title,
          .message = request.message,
          .kind = request.kind,
          .buttons = button_labels(request.buttons),
          .parent_window_label = request.parent_window_label.value_or(kMainWindowLabel)};
}

}  // namespace plomira::app
