#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plomira::ports {

enum class MessageDialogKind { info, warning, error };

// The button sets a native message dialog offers; the *_custom sets carry their own labels.
struct MessageDialogButtons {
  enum class Set {
    ok,
    ok_cancel,
    yes_no,
    yes_no_cancel,
    ok_custom,
    ok_cancel_custom,
    yes_no_cancel_custom
  };
  Set set = Set::ok;
  std::string ok_label, cancel_label, yes_label, no_label;  // used by the *_custom sets
};

struct MessageDialogRequest {
  std::string title;
  std::string message;
  MessageDialogKind kind = MessageDialogKind::info;
  MessageDialogButtons buttons;
  std::optional<std::string> parent_window_label;  // none: the main window, else application-modal
};

// A dialog as the desktop shows it, every choice made: the buttons' labels in order, the first
// one accepting and the default; the window it is modal over, application-modal when no window of
// that label is open.
struct MessageDialog {
  std::string title;
  std::string message;
  MessageDialogKind kind = MessageDialogKind::info;
  std::vector<std::string> buttons;
  std::string parent_window_label;
};

// Shows a native message dialog; called on the main thread only. `on_answer` receives true when
// the first button was chosen, false for any other ending.
class MessageDialogPresenter {
 public:
  virtual ~MessageDialogPresenter() = default;
  virtual void present(const MessageDialog& dialog, std::function<void(bool)> on_answer) = 0;
};

}  // namespace plomira::ports
