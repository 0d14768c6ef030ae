/*
 * Reads shortcut texts split on '+' into a modifier bit set and one canonical key name, and writes
 * them back in a fixed display order. parse_accelerator treats every part except the last as a
 * modifier, through modifier_named, and the last part as the key, through key_named. If either
 * lookup fails, the whole text is invalid.
 */
#include "ports/accelerator.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "base/ascii.hpp"

namespace plomira::ports {
namespace {

// Returns the modifier's bit, or 0 for an unknown name, which parse_accelerator rejects. Every
// Command spelling maps to Control, and altgr maps to Alt.
std::uint8_t modifier_named(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 14> kModifiers{{
      {"cmd", Accelerator::control},
      {"command", Accelerator::control},
      {"cmdorctrl", Accelerator::control},
      {"commandorcontrol", Accelerator::control},
      {"cmdorcontrol", Accelerator::control},
      {"commandorctrl", Accelerator::control},
      {"ctrl", Accelerator::control},
      {"control", Accelerator::control},
      {"shift", Accelerator::shift},
      {"alt", Accelerator::alt},
      {"option", Accelerator::alt},
      {"altgr", Accelerator::alt},
      {"super", Accelerator::super},
      {"meta", Accelerator::super},
  }};
  const std::string key = base::ascii_lower(name);
  for (const auto& [text, bit] : kModifiers)
    if (text == key) return bit;
  return 0;
}

// The canonical key for `name`, or empty when it names no key.
std::string key_named(std::string_view name) {
  // A single character: a letter or digit is upper-cased ("z" gives "Z"), listed punctuation is
  // kept as written, and anything else is rejected.
  if (name.size() == 1) {
    const char c = name[0];
    if (base::is_ascii_alpha(c) || base::is_ascii_digit(c)) {
      return std::string(1, base::ascii_upper(c));
    }
    if (std::string_view("`-=[]\\;',./").find(c) != std::string_view::npos)
      return std::string(name);
    return {};
  }
  const std::string key = base::ascii_lower(name);
  // Two or three characters, f followed by digits: "f11" gives "F11", while "f0" and "f25" give
  // nothing. "f100" is too long, falls through to the table, and fails there.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' &&
      std::ranges::all_of(key.substr(1), base::is_ascii_digit)) {
    const int n = std::stoi(key.substr(1));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    return {};
  }
  // "minus" and "equal" give the same keys as "-" and "="; "plus" needs a name because '+' always
  // splits the text.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kNamed{{
      {"enter", "Enter"},         {"return", "Enter"},   {"escape", "Escape"},
      {"esc", "Escape"},          {"space", "Space"},    {"tab", "Tab"},
      {"backspace", "Backspace"}, {"delete", "Delete"},  {"insert", "Insert"},
      {"home", "Home"},           {"end", "End"},        {"pageup", "PageUp"},
      {"pagedown", "PageDown"},   {"up", "Up"},          {"down", "Down"},
      {"left", "Left"},           {"right", "Right"},    {"arrowup", "Up"},
      {"arrowdown", "Down"},      {"arrowleft", "Left"}, {"arrowright", "Right"},
      {"plus", "Plus"},           {"minus", "-"},        {"equal", "="},
  }};
  for (const auto& [text, canonical] : kNamed)
    if (text == key) return std::string(canonical);
  return {};
}

}  // namespace

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> parts;
  // Splits on every '+' and keeps empty parts: "Ctrl++" gives "Ctrl", "" and "", so the empty
  // modifier makes it invalid.
  for (std::size_t start = 0;;) {
    const std::size_t plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  const auto invalid = [&] {
    return std::unexpected("invalid accelerator \"" + std::string(text) + "\"");
  };
  Accelerator accelerator;
  // For "CmdOrCtrl+Shift+Z", control then shift give modifiers 3 and the key is "Z". A repeated
  // modifier, as in "Ctrl+Cmd+A", is invalid.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::uint8_t bit = modifier_named(parts[i]);
    if (bit == 0 || (accelerator.modifiers & bit) != 0) return invalid();
    accelerator.modifiers |= bit;
  }
  accelerator.key = key_named(parts.back());
  // An empty text yields one empty part, which names no key, so it is an error.
  if (accelerator.key.empty()) return invalid();
  return accelerator;
}

std::string format_accelerator(const Accelerator& accelerator) {
  std::string out;
  // The order is fixed whatever the input: "Shift+Ctrl+z" parses and prints as "Ctrl+Shift+Z".
  if (accelerator.modifiers & Accelerator::control) out += "Ctrl+";
  if (accelerator.modifiers & Accelerator::alt) out += "Alt+";
  if (accelerator.modifiers & Accelerator::shift) out += "Shift+";
  if (accelerator.modifiers & Accelerator::super) out += "Super+";
  return out + accelerator.key;
}

}  // namespace plomira::ports
