/*
 * Holds the menu model's name tables and tree operations. Kinds and predefined items map to and
 * from their names through constexpr tables, searched linearly. make_predefined builds an item
 * from the predefined table, adding the application name to labels that ask for it and parsing the
 * table's shortcut. insert_item uses holds to keep the tree free of cycles; the remove and find
 * functions reach items by position, by address or by id.
 */
#include "shell/menu_node.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace plomira::shell {
namespace {

// One row per MenuKind; kind_name searches it by kind, kind_named by name.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kKindNames{{
    {MenuKind::menu, "Menu"},
    {MenuKind::submenu, "Submenu"},
    {MenuKind::normal, "MenuItem"},
    {MenuKind::check, "Check"},
    {MenuKind::icon, "Icon"},
    {MenuKind::predefined, "Predefined"},
}};

// The fixed name, stored label and shortcut of one predefined item.
struct PredefinedFacts {
  PredefinedItem item;
  std::string_view name;
  std::string_view text;      // stored label; a trailing blank takes the application's name
  std::string_view shortcut;  // empty: none
};

// The Command key of the standard shortcuts is Control here. Toggle Full Screen is F11: Control+F
// is the page's find, and F11 is what desktop users expect.
constexpr std::array<PredefinedFacts, 18> kPredefined{{
    {PredefinedItem::separator, "Separator", "", ""},
    {PredefinedItem::copy, "Copy", "&Copy", "Ctrl+C"},
    {PredefinedItem::cut, "Cut", "Cu&t", "Ctrl+X"},
    {PredefinedItem::paste, "Paste", "&Paste", "Ctrl+V"},
    {PredefinedItem::select_all, "SelectAll", "Select &All", "Ctrl+A"},
    {PredefinedItem::undo, "Undo", "Undo", "Ctrl+Z"},
    {PredefinedItem::redo, "Redo", "Redo", "Ctrl+Shift+Z"},
    {PredefinedItem::minimize, "Minimize", "&Minimize", "Ctrl+M"},
    {PredefinedItem::maximize, "Maximize", "Zoom", ""},
    {PredefinedItem::fullscreen, "Fullscreen", "Toggle Full Screen", "F11"},
    {PredefinedItem::hide, "Hide", "Hide ", "Ctrl+H"},
    {PredefinedItem::hide_others, "HideOthers", "Hide Others", "Ctrl+Alt+H"},
    {PredefinedItem::show_all, "ShowAll", "Show All", ""},
    {PredefinedItem::close_window, "CloseWindow", "C&lose Window", "Ctrl+W"},
    {PredefinedItem::quit, "Quit", "Quit ", "Ctrl+Q"},
    {PredefinedItem::about, "About", "About ", ""},
    {PredefinedItem::services, "Services", "Services", ""},
    {PredefinedItem::bring_all_to_front, "BringAllToFront", "Bring All to Front", ""},
}};

const PredefinedFacts& facts(PredefinedItem item) {
  // Precondition: kPredefined has a row for `item`, since the search result is used directly.
  return *std::ranges::find(kPredefined, item, &PredefinedFacts::item);
}

std::string trimmed(std::string_view text) {
  // Example: "  Quit Demo \n" gives "Quit Demo"; text made only of blanks gives an empty string.
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // The length runs from the first to the last non-blank character inclusive, hence the plus one.
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

}  // namespace

std::string_view kind_name(MenuKind kind) {
  return std::ranges::find(kKindNames, kind, &std::pair<MenuKind, std::string_view>::first)->second;
}

// An exact, case-sensitive match on the table names; an unknown name gives nothing.
std::optional<MenuKind> kind_named(std::string_view name) {
  const auto it =
      std::ranges::find(kKindNames, name, &std::pair<MenuKind, std::string_view>::second);
  if (it == kKindNames.end()) return std::nullopt;
  return it->first;
}

std::string_view predefined_name(PredefinedItem item) { return facts(item).name; }

std::optional<PredefinedItem> predefined_named(std::string_view name) {
  const auto it = std::ranges::find(kPredefined, name, &PredefinedFacts::name);
  if (it == kPredefined.end()) return std::nullopt;
  return it->item;
}

std::string strip_mnemonic(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Example: "C&lose Window" becomes "Close Window", "A&&B" becomes "A&B", and a lone trailing
    // '&' is dropped.
    if (text[i] != '&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    }
  }
  return out;
}

std::string MenuNode::label() const { return strip_mnemonic(text); }

std::expected<void, std::string> insert_item(MenuNode& container, std::shared_ptr<MenuNode> item,
                                             std::size_t position) {
  if (!container.is_container()) return std::unexpected("only a menu or a submenu holds items");
  if (!item) return std::unexpected("no item given");
  if (item->kind == MenuKind::menu) return std::unexpected("a menu cannot be an item of a menu");
  // Refused when `item` is the container or holds it anywhere below, since inserting it would turn
  // the tree into a cycle.
  if (holds(*item, container))
    return std::unexpected("a submenu cannot hold itself or a menu that holds it");
  // `position` may equal the item count, which appends.
  if (position > container.items.size())
    return std::unexpected("position " + std::to_string(position) + " is past the end (" +
                           std::to_string(container.items.size()) + " items)");
  container.items.insert(container.items.begin() + static_cast<std::ptrdiff_t>(position),
                         std::move(item));
  return {};
}

std::shared_ptr<MenuNode> remove_item_at(MenuNode& container, std::size_t position) {
  if (position >= container.items.size()) return nullptr;
  // The pointer is copied before erase, so the removed item stays alive for the caller.
  auto item = container.items[position];
  container.items.erase(container.items.begin() + static_cast<std::ptrdiff_t>(position));
  return item;
}

bool remove_item(MenuNode& container, const MenuNode& item) {
  // Matches by address, not by contents, and removes only the first entry pointing at `item`.
  const auto it = std::ranges::find(container.items, &item, &std::shared_ptr<MenuNode>::get);
  if (it == container.items.end()) return false;
  container.items.erase(it);
  return true;
}

bool holds(const MenuNode& node, const MenuNode& target) {
  // A node counts as holding itself; otherwise every descendant is searched recursively.
  if (&node == &target) return true;
  return std::ranges::any_of(node.items, [&](const auto& child) { return holds(*child, target); });
}

std::shared_ptr<MenuNode> find_item(const MenuNode& container, std::string_view id) {
  // Depth-first in menu order, returning the first match; the container's own id is not compared.
  for (const auto& child : container.items) {
    if (child->id == id) return child;
    if (auto found = find_item(*child, id)) return found;
  }
  return nullptr;
}

std::shared_ptr<MenuNode> make_predefined(PredefinedItem item, std::string id,
                                          std::string_view app_name) {
  const PredefinedFacts& f = facts(item);
  auto node = std::make_shared<MenuNode>();
  node->kind = MenuKind::predefined;
  node->id = std::move(id);
  node->predefined = item;
  // A label with a trailing blank takes the application name: "Quit " with "Demo" gives "Quit
  // Demo", and with an empty name trimming leaves "Quit".
  node->text = f.text.ends_with(' ') ? trimmed(std::string(f.text) + std::string(app_name))
                                     : std::string(f.text);
  // Each item gets its own parsed copy of the table's shortcut; an empty shortcut leaves the
  // accelerator unset.
  if (!f.shortcut.empty()) node->accelerator = parse_accelerator(f.shortcut).value();
  return node;
}

}  // namespace plomira::shell
