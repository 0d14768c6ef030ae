#pragma once
#include <functional>

#include "ports/menu_item_actions.hpp"
#include "ports/menu_node.hpp"

namespace plomira::shell {

// Whether an item means anything on the desktops this program runs on. Those that do not keep
// their place in the menu but can never be chosen: a program may not hide other programs' windows
// (Hide Others), and there is no system services menu (Services).
bool has_meaning_here(const ports::MenuNode& item);

// What a predefined item does when chosen. The editing items act on the focus; Close takes the
// window's normal close path; Hide minimises, as does Minimize, the window being the program's
// only one; Zoom and Full Screen toggle; Show All brings the window back and to the front, Bring
// All to Front only to the front; Quit runs `end_program`; About shows the item's own About info,
// or `default_about`, with the default icon when the item's info has none. Separators and the items
// without meaning here do nothing.
void perform_predefined(const ports::MenuNode& item, const ports::AboutInfo& default_about,
                        ports::MenuItemActions& actions, const std::function<void()>& end_program);

}  // namespace plomira::shell
