#include "shell/menu/default_menu.hpp"

#include <initializer_list>
#include <utility>

namespace plomira::shell {
namespace {

std::shared_ptr<MenuNode> submenu(std::string id, std::string title) {
  auto node = std::make_shared<MenuNode>();
  node->kind = MenuKind::submenu;
  node->id = std::move(id);
  node->text = std::move(title);
  return node;
}

}  // namespace

std::shared_ptr<MenuNode> build_default_menu(MenuIds& ids, std::string_view process_name,
                                             AboutInfo about_info) {
  using enum PredefinedItem;
  auto menu = std::make_shared<MenuNode>();
  menu->kind = MenuKind::menu;
  menu->id = ids.next();

  const auto add = [&](std::shared_ptr<MenuNode> sub, std::initializer_list<PredefinedItem> items) {
    for (const PredefinedItem item : items)
      sub->items.push_back(make_predefined(item, ids.next(), process_name));
    menu->items.push_back(std::move(sub));
  };

  const std::string app_title = about_info.name;
  add(submenu(ids.next(), app_title),
      {about, separator, services, separator, hide, hide_others, separator, quit});
  menu->items.front()->items.front()->about = std::move(about_info);
  add(submenu(ids.next(), "File"), {close_window});
  add(submenu(ids.next(), "Edit"), {undo, redo, separator, cut, copy, paste, select_all});
  add(submenu(ids.next(), "View"), {fullscreen});
  add(submenu(std::string(kWindowSubmenuId), "Window"),
      {minimize, maximize, separator, close_window});
  add(submenu(std::string(kHelpSubmenuId), "Help"), {});
  return menu;
}

}  // namespace plomira::shell
