#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ports/menu_node.hpp"

namespace plomira::shell {

// A key press the page left alone, as the menu sees it: the canonical key name of `Accelerator`
// (empty when the key is none the menu can name) and the modifiers held (`Accelerator::Modifier`
// bits).
struct KeyChord {
  std::string key;
  std::uint8_t modifiers = 0;
};

// Whether the desktop can carry out an item at all; one it cannot is shown but never chosen.
using ItemAvailable = std::function<bool(const ports::MenuNode& item)>;

// The item whose shortcut `chord` is: the first one in menu order, skipping disabled items and
// disabled submenus, and items the desktop cannot carry out. A shifted symbol also matches the
// shortcut that names it without Shift ("Plus", or "/" typed with Shift on some keyboards).
std::shared_ptr<ports::MenuNode> find_shortcut(const ports::MenuNode& menu, const KeyChord& chord,
                                               const ItemAvailable& available);

// What choosing an item does outside the menu model.
struct ItemChoice {
  // A predefined item's own action (Copy, Quit, Minimize ...).
  std::function<void(const ports::MenuNode& item)> perform;
  // Every choice, after its action: the page hears of it.
  std::function<void(const std::shared_ptr<ports::MenuNode>& item)> chosen;
};

// An item is chosen, by pointer or by shortcut: a check item flips its state, a predefined item
// runs its action, then `chosen` hears of it. The item stays alive through both, even when the
// action rebuilds the menu it sits in.
void choose_item(std::shared_ptr<ports::MenuNode> item, const ItemChoice& choice);

}  // namespace plomira::shell
