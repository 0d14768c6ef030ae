#pragma once
#include <memory>
#include <optional>
#include <string>

#include "ports/menu_node.hpp"

namespace plomira::platform {

// Shows menus on the desktop: the application's menu bar and pop-up menus. Main thread only.
class MenuHost {
 public:
  struct Point {
    double x = 0;
    double y = 0;
  };
  virtual ~MenuHost() = default;
  // Shows `menu` as the menu bar of the window labelled `window_label`, replacing what was there.
  // False when no such window exists.
  virtual bool show_menu_bar(const std::string& window_label,
                             std::shared_ptr<shell::MenuNode> menu) = 0;
  // Something in the shown menus changed (a label, a state, an item added or removed): redraw.
  virtual void refresh() = 0;
  enum class Popup { shown, no_window, not_shown };
  // Pops `menu` up over the window labelled `window_label`, at `at` (logical pixels from the
  // window's content origin) or at the pointer. Says whether it is on screen now.
  virtual Popup popup(const std::string& window_label, std::shared_ptr<shell::MenuNode> menu,
                      std::optional<Point> at) = 0;
};

}  // namespace plomira::platform
