/*
 * Maps predefined menu items to desktop actions and marks which of them can be chosen on this
 * desktop.
 */
#include "shell/menu/predefined_items.hpp"

namespace plomira::shell {

bool has_meaning_here(const ports::MenuNode& item) {
  // Only the predefined Hide Others and Services items give false; every other item, predefined or
  // not, gives true.
  return item.kind != ports::MenuKind::predefined ||
         (item.predefined != ports::PredefinedItem::hide_others &&
          item.predefined != ports::PredefinedItem::services);
}

void perform_predefined(const ports::MenuNode& item, const ports::AboutInfo& default_about,
                        ports::MenuItemActions& actions, const std::function<void()>& end_program) {
  using enum ports::PredefinedItem;
  using Edit = ports::MenuItemActions::Edit;
  // Items that are not predefined are ignored, so a caller may pass any item.
  if (item.kind != ports::MenuKind::predefined) return;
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
      // With no `end_program` given, Quit does nothing.
      if (end_program) end_program();
      return;
    case about: {
      // Copies the item's info, or the default when it has none, then fills a missing icon from
      // the default; the item itself is left unchanged.
      ports::AboutInfo shown = item.about ? *item.about : default_about;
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
