#pragma once
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/accelerator.hpp"
#include "ports/image.hpp"

namespace plomira::ports {

// What a menu object is. A menu is the top of a tree (a menu bar or a pop-up menu); submenus
// hold items; the others are leaves.
enum class MenuKind { menu, submenu, normal, check, icon, predefined };

// The standard items with a fixed system action.
enum class PredefinedItem {
  separator,
  copy,
  cut,
  paste,
  select_all,
  undo,
  redo,
  minimize,
  maximize,  // "Zoom"
  fullscreen,
  hide,
  hide_others,
  show_all,
  close_window,
  quit,
  about,
  services,
  bring_all_to_front,
};

// The names pages use: "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined".
std::string_view kind_name(MenuKind kind);
std::optional<MenuKind> kind_named(std::string_view name);
// "Separator", "Copy", "SelectAll", "CloseWindow", "About", ...
std::string_view predefined_name(PredefinedItem item);
std::optional<PredefinedItem> predefined_named(std::string_view name);

// What the About item shows.
struct AboutInfo {
  std::string name;
  std::string version;
  std::optional<std::string> copyright;
  std::shared_ptr<const Image> icon;
};

// One menu object. Items are shared: the same item may sit in several menus, and the page holds
// them by resource id.
struct MenuNode;

// The items of a menu or submenu. Freeing a chain of submenus of any length takes no stack frame
// per level: items only this list holds are taken apart one level after another.
class MenuItems : public std::vector<std::shared_ptr<MenuNode>> {
 public:
  using vector::vector;
  MenuItems() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a plain list of items is a MenuItems
  MenuItems(std::vector<std::shared_ptr<MenuNode>> items) : vector(std::move(items)) {}
  MenuItems(const MenuItems&) = default;
  MenuItems(MenuItems&&) noexcept = default;
  MenuItems& operator=(const MenuItems&) = default;
  MenuItems& operator=(MenuItems&&) noexcept = default;
  ~MenuItems();
};

struct MenuNode {
  MenuKind kind = MenuKind::normal;
  std::string id;
  std::string text;  // as given, with an optional "&" mnemonic marker
  bool enabled = true;
  bool checked = false;  // check items only
  std::optional<Accelerator> accelerator;
  std::shared_ptr<const Image> icon;                      // icon items only
  PredefinedItem predefined = PredefinedItem::separator;  // predefined items only
  std::optional<AboutInfo> about;                         // the About item only
  MenuItems items;                                        // menus and submenus only

  bool is_container() const { return kind == MenuKind::menu || kind == MenuKind::submenu; }
  bool is_separator() const {
    return kind == MenuKind::predefined && predefined == PredefinedItem::separator;
  }
  // The text as shown: the "&" marker removed, "&&" shown as one "&".
  std::string label() const;
};

std::string strip_mnemonic(std::string_view text);

// Tree operations; the error is the text the page sees. Inserting refuses leaves as containers,
// a menu as an item, and any item that would make the tree a loop.
std::expected<void, std::string> insert_item(MenuNode& container, std::shared_ptr<MenuNode> item,
                                             std::size_t position);
std::shared_ptr<MenuNode> remove_item_at(MenuNode& container, std::size_t position);
bool remove_item(MenuNode& container, const MenuNode& item);
// True when `node` is `target` or holds it at any depth. Each shared submenu is looked at once.
bool holds(const MenuNode& node, const MenuNode& target);
// The first item with `id`, searched depth-first below `container` (not `container` itself). Each
// shared submenu is searched once.
std::shared_ptr<MenuNode> find_item(const MenuNode& container, std::string_view id);

// What a menu that is shown may be: how deep its submenus nest, and how many entries it has with
// each shared submenu counted at every place it sits (what a menu bar draws and searches).
inline constexpr std::size_t kMaxMenuDepth = 32;
inline constexpr std::size_t kMaxMenuEntries = 10000;
// The refusal text when `menu` is over either limit. Walks each submenu once, stops at the limits.
std::expected<void, std::string> check_shown_menu_size(const MenuNode& menu);

// Hands out process-unique ids for items the page or the shell creates without one.
class MenuIds {
 public:
  std::string next() { return std::to_string(++last_); }

 private:
  std::uint64_t last_ = 0;
};

// A predefined item with its standard label and shortcut. `app_name` fills the About, Hide and
// Quit labels.
std::shared_ptr<MenuNode> make_predefined(PredefinedItem item, std::string id,
                                          std::string_view app_name);

}  // namespace plomira::ports
