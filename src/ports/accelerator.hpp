#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace plomira::ports {

// A menu shortcut: a set of modifiers and one key. On this desktop the Command key of the shortcut
// texts stands for Control.
struct Accelerator {
  enum Modifier : std::uint8_t { control = 1, shift = 2, alt = 4, super = 8 };
  std::uint8_t modifiers = 0;
  // Canonical key name: an upper-case letter, a digit, a punctuation character, "F1".."F24", or one
  // of "Enter", "Escape", "Space", "Tab", "Backspace", "Delete", "Insert", "Home", "End",
  // "PageUp", "PageDown", "Up", "Down", "Left", "Right", "Plus".
  std::string key;

  bool operator==(const Accelerator&) const = default;
};

// Reads a shortcut text such as "CmdOrCtrl+Shift+Z", "Ctrl+Alt+H" or "F11". Modifier names are
// case-insensitive; exactly one key, last. The error is the text the page sees.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

// The display form, "Ctrl+Shift+Z": modifiers in the order Ctrl, Alt, Shift, Super.
std::string format_accelerator(const Accelerator& accelerator);

}  // namespace plomira::ports
