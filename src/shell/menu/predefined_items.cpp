#include "shell/menu/predefined_items.hpp"

namespace plomira::shell {

bool has_meaning_here(const MenuNode& item) {
  return item.kind != MenuKind::predefined || (item.predefined != PredefinedItem::hide_others &&
                                               item.predefined != PredefinedItem::services);
}

void perform_predefined(const MenuNode& item, const AboutInfo& default_about,
                        platform::MenuItemActions& actions,
                        const std::function<void()>& end_program) {
  using enum PredefinedItem;
  using Edit = platform::MenuItemActions::Edit;
  if (item.kind != MenuKind::predefined) return;
  switch (item.predefined) {
    case copy:
      return actions.edit(Edit::copy);
    case cut:
      return actions.edit(Edit::cut);
    case paste:
      return actions.edit(Edit::paste);
    case select_all:
      return actions.edit(Edit::select_all);
    case undo:
      return actions.edit(Edit::undo);
    case redo:
      return actions.edit(Edit::redo);
    case close_window:
      return actions.close_window();
    case minimize:
    case hide:
      return actions.minimize_window();
    case maximize:
      return actions.toggle_maximized();
    case fullscreen:
      return actions.toggle_fullscreen();
    case show_all:
      return actions.show_window();
    case bring_all_to_front:
      return actions.raise_window();
    case quit:
      if (end_program) end_program();
      return;
    case about: {
      AboutInfo shown = item.about ? *item.about : default_about;
      if (!shown.icon) shown.icon = default_about.icon;
      return actions.show_about(shown);
    }
    case separator:
    case hide_others:
    case services:
      return;
  }
}

}  // namespace plomira::shell
