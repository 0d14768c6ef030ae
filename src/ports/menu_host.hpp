#pragma once
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <utility>

#include "ports/main_thread_only.hpp"
#include "ports/menu_node.hpp"

namespace plomira::ports {

// Shows menus on the desktop: the application's menu bar and pop-up menus. Main thread only: each
// entry checks that once, then calls the backend's protected `*_impl`.
class MenuHost {
 public:
  struct Point {
    double x = 0;
    double y = 0;
  };
  enum class Popup { shown, no_window, not_shown };

  virtual ~MenuHost() = default;

  // Shows `menu` as the menu bar of the window labelled `window_label`, replacing what was there.
  // False when no such window exists.
  bool show_menu_bar(const std::string& window_label, std::shared_ptr<ports::MenuNode> menu) {
    on_main_thread();
    return show_menu_bar_impl(window_label, std::move(menu));
  }
  // Something in the shown menus changed (a label, a state, an item added or removed): redraw.
  void refresh() {
    on_main_thread();
    refresh_impl();
  }
  // Pops `menu` up over the window labelled `window_label`, at `at` (logical pixels from the
  // window's content origin) or at the pointer. Says whether it is on screen now.
  Popup popup(const std::string& window_label, std::shared_ptr<ports::MenuNode> menu,
              std::optional<Point> at) {
    on_main_thread();
    return popup_impl(window_label, std::move(menu), at);
  }

 protected:
  virtual bool is_main_thread() const = 0;
  virtual bool show_menu_bar_impl(const std::string& window_label,
                                  std::shared_ptr<ports::MenuNode> menu) = 0;
  virtual void refresh_impl() = 0;
  virtual Popup popup_impl(const std::string& window_label, std::shared_ptr<ports::MenuNode> menu,
                           std::optional<Point> at) = 0;

 private:
  void on_main_thread(std::source_location entry = std::source_location::current()) const {
    require_main_thread(is_main_thread(), entry);
  }
};

}  // namespace plomira::ports
