#pragma once
#include <memory>
#include <string_view>

#include "ports/menu_node.hpp"

namespace plomira::shell {

// The fixed identities under which the Window and Help submenus are found again after the menu
// is built.
inline constexpr std::string_view kWindowSubmenuId = "plomira.menu.window";
inline constexpr std::string_view kHelpSubmenuId = "plomira.menu.help";

// The standard application menu: the application submenu (About, Services, Hide, Hide Others,
// Quit), File, Edit, View, Window and Help. `process_name` is the name the system reports for
// the running program; it fills the About, Hide and Quit labels (trimmed; empty leaves the bare
// word). The application submenu's title is the package name from `about`.
std::shared_ptr<ports::MenuNode> build_default_menu(ports::MenuIds& ids,
                                                    std::string_view process_name,
                                                    ports::AboutInfo about);

}  // namespace plomira::shell
