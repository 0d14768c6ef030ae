#pragma once
#include <source_location>

#include "ports/main_thread_only.hpp"
#include "ports/menu_node.hpp"

namespace plomira::ports {

// What the application menu's predefined items have the desktop do, in the window the menu sits
// in; nothing happens while that window is gone. Which item does what is the core's. Main thread
// only: each entry checks that once, then calls the backend's protected `*_impl`.
class MenuItemActions {
 public:
  enum class Edit { copy, cut, paste, select_all, undo, redo };

  virtual ~MenuItemActions() = default;

  // An editing command on whatever has the keyboard focus: the page, or an entry of the desktop's.
  void edit(Edit command) {
    on_main_thread();
    edit_impl(command);
  }
  // The window's normal close path, which the page may hold.
  void close_window() {
    on_main_thread();
    close_window_impl();
  }
  void minimize_window() {
    on_main_thread();
    minimize_window_impl();
  }
  void toggle_maximized() {
    on_main_thread();
    toggle_maximized_impl();
  }
  void toggle_fullscreen() {
    on_main_thread();
    toggle_fullscreen_impl();
  }
  // Back from the taskbar, and in front.
  void show_window() {
    on_main_thread();
    show_window_impl();
  }
  void raise_window() {
    on_main_thread();
    raise_window_impl();
  }
  // The About panel over the window; while one is open, that one comes to the front instead.
  void show_about(const ports::AboutInfo& about) {
    on_main_thread();
    show_about_impl(about);
  }

 protected:
  virtual bool is_main_thread() const = 0;
  virtual void edit_impl(Edit command) = 0;
  virtual void close_window_impl() = 0;
  virtual void minimize_window_impl() = 0;
  virtual void toggle_maximized_impl() = 0;
  virtual void toggle_fullscreen_impl() = 0;
  virtual void show_window_impl() = 0;
  virtual void raise_window_impl() = 0;
  virtual void show_about_impl(const ports::AboutInfo& about) = 0;

 private:
  void on_main_thread(std::source_location entry = std::source_location::current()) const {
    require_main_thread(is_main_thread(), entry);
  }
};

}  // namespace plomira::ports
