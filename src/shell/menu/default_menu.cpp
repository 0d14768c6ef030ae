/*
 * Builds the default menu tree: each submenu is made, filled with predefined items whose ids are
 * drawn from `ids` in order, then appended to the root.
 */
#include "shell/menu/default_menu.hpp"

#include <initializer_list>
#include <utility>

namespace plomira::shell {
namespace {

std::shared_ptr<ports::MenuNode> submenu(std::string id, std::string title) {
  auto node = std::make_shared<ports::MenuNode>();
  node->kind = ports::MenuKind::submenu;
  node->id = std::move(id);
  node->text = std::move(title);
  return node;
}

}  // namespace

std::shared_ptr<ports::MenuNode> build_default_menu(ports::MenuIds& ids,
                                                    std::string_view process_name,
                                                    ports::AboutInfo about_info) {
  using enum ports::PredefinedItem;
  auto menu = std::make_shared<ports::MenuNode>();
  menu->kind = ports::MenuKind::menu;
  menu->id = ids.next();

  // Fills one submenu with fresh predefined items in the listed order and appends it to the root;
  // a submenu's id is drawn before its items' ids, since the argument is built before the body
  // runs.
  const auto add = [&](std::shared_ptr<ports::MenuNode> sub,
                       std::initializer_list<ports::PredefinedItem> items) {
    for (const ports::PredefinedItem item : items)
      sub->items.push_back(ports::make_predefined(item, ids.next(), process_name));
    menu->items.push_back(std::move(sub));
  };

  const std::string app_title = about_info.name;
  add(submenu(ids.next(), app_title),
      {about, separator, services, separator, hide, hide_others, separator, quit});
  // The About item is the first item of the first submenu, so it takes the about info; app_title
  // was copied first because the info is moved here.
  menu->items.front()->items.front()->about = std::move(about_info);
  add(submenu(ids.next(), "File"), {close_window});
  add(submenu(ids.next(), "Edit"), {undo, redo, separator, cut, copy, paste, select_all});
  add(submenu(ids.next(), "View"), {fullscreen});
  // Window and Help take fixed ids rather than ids.next(), so they can be found by id later; Help
  // starts with no items.
  add(submenu(std::string(kWindowSubmenuId), "Window"),
      {minimize, maximize, separator, close_window});
  add(submenu(std::string(kHelpSubmenuId), "Help"), {});
  return menu;
}

}  // namespace plomira::shell
