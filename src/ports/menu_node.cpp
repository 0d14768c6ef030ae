/*
 * Gives menu objects their page-facing names and standard contents, and keeps menu item trees well
 * formed. Two constant tables map kinds and predefined items to names, searched linearly both
 * ways; the second also gives each predefined item its stored label and shortcut. The tree
 * functions edit a container's shared item list, refuse edits that would make a loop, and walk
 * trees without recursion, with a seen set so a submenu shared by several menus is visited once.
 */
#include "ports/menu_node.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace plomira::ports {
namespace {

// Holds every MenuKind exactly once, so kind_name's find always hits; kind_named matches exactly,
// case included, so "menuitem" gives no kind.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kKindNames{{
    {MenuKind::menu, "Menu"},
    {MenuKind::submenu, "Submenu"},
    {MenuKind::normal, "MenuItem"},
    {MenuKind::check, "Check"},
    {MenuKind::icon, "Icon"},
    {MenuKind::predefined, "Predefined"},
}};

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

// Every PredefinedItem has one row in kPredefined, so the dereferenced find never reaches the end.
const PredefinedFacts& facts(PredefinedItem item) {
  return *std::ranges::find(kPredefined, item, &PredefinedFacts::item);
}

// Drops blanks at both ends; empty or all-blank text gives an empty string. Example: " Quit Notes
// \n" gives "Quit Notes".
std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

}  // namespace

std::string_view kind_name(MenuKind kind) {
  return std::ranges::find(kKindNames, kind, &std::pair<MenuKind, std::string_view>::first)->second;
}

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

// Drops each single "&" and turns "&&" into one "&", skipping the pair's second so it is not read
// again; a lone trailing "&" is dropped. Example: "Save && &Quit" gives "Save & Quit".
std::string strip_mnemonic(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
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

// The checks stop at the first refusal, so the page sees one reason; position may equal the item
// count, which appends.
std::expected<void, std::string> insert_item(MenuNode& container, std::shared_ptr<MenuNode> item,
                                             std::size_t position) {
  if (!container.is_container()) return std::unexpected("only a menu or a submenu holds items");
  if (!item) return std::unexpected("no item given");
  if (item->kind == MenuKind::menu) return std::unexpected("a menu cannot be an item of a menu");
  // Refuses the container itself and any submenu holding it at some depth: putting submenu A into
  // B, which A holds, would make A hold itself.
  if (holds(*item, container))
    return std::unexpected("a submenu cannot hold itself or a menu that holds it");
  if (position > container.items.size())
    return std::unexpected("position " + std::to_string(position) + " is past the end (" +
                           std::to_string(container.items.size()) + " items)");
  container.items.insert(container.items.begin() + static_cast<std::ptrdiff_t>(position),
                         std::move(item));
  return {};
}

// An out-of-range position gives null and changes nothing; the removed item is returned so the
// caller may keep it alive.
std::shared_ptr<MenuNode> remove_item_at(MenuNode& container, std::size_t position) {
  if (position >= container.items.size()) return nullptr;
  auto item = container.items[position];
  container.items.erase(container.items.begin() + static_cast<std::ptrdiff_t>(position));
  return item;
}

// Matches by address, not id, and removes only the item's first place in this list; false when it
// is absent.
bool remove_item(MenuNode& container, const MenuNode& item) {
  const auto it = std::ranges::find(container.items, &item, &std::shared_ptr<MenuNode>::get);
  if (it == container.items.end()) return false;
  container.items.erase(it);
  return true;
}

MenuItems::~MenuItems() {
  // Items only this list holds are taken apart here, one level after another, instead of each
  // destructor recursing into the next.
  std::vector<std::shared_ptr<MenuNode>> pending(std::make_move_iterator(begin()),
                                                 std::make_move_iterator(end()));
  clear();
  while (!pending.empty()) {
    std::shared_ptr<MenuNode> node = std::move(pending.back());
    pending.pop_back();
    // Only the local handle keeps this node alive, so it dies at the end of this pass: its
    // children move to pending first and its list is emptied, so its own destructor frees nothing.
    // Nodes held elsewhere just lose one reference; null entries are skipped.
    if (node && node.use_count() == 1) {
      for (auto& child : node->items) pending.push_back(std::move(child));
      node->items.clear();
    }
  }
}

// Starts at node itself, so node equal to target is true; the seen set pushes each shared submenu
// once and keeps the walk finite even over a loop.
bool holds(const MenuNode& node, const MenuNode& target) {
  std::unordered_set<const MenuNode*> seen{&node};
  std::vector<const MenuNode*> pending{&node};
  while (!pending.empty()) {
    const MenuNode* current = pending.back();
    pending.pop_back();
    if (current == &target) return true;
    for (const auto& child : current->items) {
      if (seen.insert(child.get()).second) pending.push_back(child.get());
    }
  }
  return false;
}

std::shared_ptr<MenuNode> find_item(const MenuNode& container, std::string_view id) {
  // Depth-first in item order, as a recursive search would go; a submenu seen before held no
  // match then and holds none now.
  std::unordered_set<const MenuNode*> seen{&container};
  std::vector<const std::shared_ptr<MenuNode>*> pending;
  // Pushed in reverse so the first item pops first. The stack holds addresses of list entries,
  // valid because nothing changes during the walk.
  for (auto it = container.items.rbegin(); it != container.items.rend(); ++it)
    pending.push_back(&*it);
  while (!pending.empty()) {
    const std::shared_ptr<MenuNode>& child = *pending.back();
    pending.pop_back();
    // The id is compared before the seen check, so an item met again is still compared; only its
    // items are not searched twice. container starts in seen, so a loop back to it is not entered.
    if (child->id == id) return child;
    if (!seen.insert(child.get()).second) continue;
    for (auto it = child->items.rbegin(); it != child->items.rend(); ++it) pending.push_back(&*it);
  }
  return nullptr;
}

std::expected<void, std::string> check_shown_menu_size(const MenuNode& menu) {
  // Entries below each container, counted once per distinct container (post-order, no recursion).
  // The walk's own stack depth is the nesting depth, so a chain too deep is caught where it goes
  // past the limit; counts saturate just past their limit.
  std::unordered_map<const MenuNode*, std::size_t> entries;
  struct Frame {
    const MenuNode* node;
    std::size_t next = 0;
    std::size_t count = 0;
  };
  std::vector<Frame> stack{{&menu}};
  const auto too_deep = [] {
    return std::unexpected("the menu nests deeper than " + std::to_string(kMaxMenuDepth) +
                           " levels");
  };
  const auto too_large = [] {
    return std::unexpected("the menu has more than " + std::to_string(kMaxMenuEntries) +
                           " entries");
  };
  while (true) {
    // Taken afresh each pass, since push_back may move the frames and leave an older reference
    // dangling.
    Frame& frame = stack.back();
    if (frame.next < frame.node->items.size()) {
      const MenuNode* child = frame.node->items[frame.next++].get();
      frame.count += 1;
      // Each item counts once plus the entries below it. A container counted before adds its
      // stored total without a second walk: a submenu of 5 entries placed twice adds 6 and 6.
      if (const auto known = entries.find(child); known != entries.end()) {
        frame.count += known->second;
      } else if (!child->items.empty()) {
        // The root takes one frame, so at most kMaxMenuDepth frames are open; a container met
        // again while still on the stack (a loop) is not yet in entries, so a loop also ends here.
        if (stack.size() >= kMaxMenuDepth) return too_deep();
        stack.push_back({child});
        continue;
      }
      if (frame.count > kMaxMenuEntries) return too_large();
      continue;
    }
    const Frame done = frame;
    stack.pop_back();
    entries.emplace(done.node, done.count);
    if (stack.empty()) return {};
    stack.back().count += done.count;
    if (stack.back().count > kMaxMenuEntries) return too_large();
  }
}

// Example with app_name "Notes": quit's stored "Quit " becomes "Quit Notes"; an empty app_name
// trims it to "Quit". Labels without a trailing blank, as "&Copy", keep their mnemonic marker.
std::shared_ptr<MenuNode> make_predefined(PredefinedItem item, std::string id,
                                          std::string_view app_name) {
  const PredefinedFacts& f = facts(item);
  auto node = std::make_shared<MenuNode>();
  node->kind = MenuKind::predefined;
  node->id = std::move(id);
  node->predefined = item;
  node->text = f.text.ends_with(' ') ? trimmed(std::string(f.text) + std::string(app_name))
                                     : std::string(f.text);
  // Each table shortcut must parse, since value() throws std::bad_expected_access otherwise; items
  // without one keep no accelerator.
  if (!f.shortcut.empty()) node->accelerator = parse_accelerator(f.shortcut).value();
  return node;
}

}  // namespace plomira::ports
