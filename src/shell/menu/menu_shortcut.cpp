/*
 * Finds the menu item a key chord triggers by a depth-first walk of the menu tree, and carries out
 * an item once chosen.
 */
#include "shell/menu/menu_shortcut.hpp"

#include "base/ascii.hpp"

namespace plomira::shell {
namespace {

bool matches(const ports::Accelerator& shortcut, const KeyChord& chord) {
  // A key the menu cannot name matches no shortcut.
  if (chord.key.empty()) return false;
  // Both spellings of the plus key name the same key.
  const bool plus = shortcut.key == "Plus";
  if (shortcut.key != chord.key && !(plus && chord.key == "+")) return false;
  if (chord.modifiers == shortcut.modifiers) return true;
  // A symbol that needs Shift arrives with Shift held although its shortcut names none.
  const bool without_shift = (chord.modifiers & ~ports::Accelerator::shift) == shortcut.modifiers;
  const bool symbol = shortcut.key.size() == 1 && !base::is_ascii_alpha(shortcut.key[0]);
  // Example: shortcut Ctrl+Plus matches a chord "+" with Ctrl+Shift, and Ctrl+"/" matches "/" with
  // Ctrl+Shift, but Ctrl+A does not match A with Ctrl+Shift, since a letter is not a symbol.
  return without_shift && (plus || symbol);
}

std::shared_ptr<ports::MenuNode> search(const ports::MenuNode& container, const KeyChord& chord,
                                        const ItemAvailable& available) {
  for (const auto& child : container.items) {
    // A disabled or unavailable submenu is skipped whole, shortcuts inside it included.
    if (!child->enabled || (available && !available(*child))) continue;
    if (child->is_container()) {
      if (auto found = search(*child, chord, available)) return found;
    } else if (child->accelerator && matches(*child->accelerator, chord)) {
      return child;
    }
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<ports::MenuNode> find_shortcut(const ports::MenuNode& menu, const KeyChord& chord,
                                               const ItemAvailable& available) {
  return search(menu, chord, available);
}

void choose_item(std::shared_ptr<ports::MenuNode> item, const ItemChoice& choice) {
  if (!item) return;
  // The check state flips before `perform` and `chosen` run, so both see the new state.
  if (item->kind == ports::MenuKind::check) item->checked = !item->checked;
  if (item->kind == ports::MenuKind::predefined && choice.perform) choice.perform(*item);
  if (choice.chosen) choice.chosen(item);
}

}  // namespace plomira::shell
