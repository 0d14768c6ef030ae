#pragma once
#include <functional>

namespace plomira::shell {

// The places a key press in the window may go, each true when it took the key.
struct KeyPressSteps {
  std::function<bool()> page;           // the focused widget: the page, or an entry
  std::function<bool()> menu_shortcut;  // the application menu's shortcuts
  std::function<bool()> open_menu_bar;  // the desktop's key for the menu bar (F10 by default)
  std::function<bool()> window;         // the window's own keys: mnemonics, key bindings
};

// Sends a key press through the steps in that order until one takes it; true when one did. The
// page decides about every key before the menu does, so it keeps Control+C or Control+W for
// itself; a shortcut is the menu's only when the page left the key alone. A missing step is
// skipped.
bool route_key_press(const KeyPressSteps& steps);

}  // namespace plomira::shell
