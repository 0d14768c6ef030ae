#pragma once
#include <functional>
#include <optional>
#include <string>

namespace plomira::platform {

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

// Shows a native message dialog; called on the main thread only. `on_answer` receives true when
// the accepting button (first custom button, OK or Yes) was chosen, false for any other ending.
class MessageDialogPresenter {
 public:
  virtual ~MessageDialogPresenter() = default;
  virtual void present(const MessageDialogRequest& request,
                       std::function<void(bool)> on_answer) = 0;
};

}  // namespace plomira::platform
