#pragma once
// The desktop's side of the predefined menu items as the core's tests stand it in: on the main
// thread, it records what it was asked to do, in order, and every About panel it was asked for.
#include <string>
#include <vector>

#include "ports/menu_item_actions.hpp"

namespace plomira::fakes {

class RecordingMenuItemActions final : public ports::MenuItemActions {
 public:
  std::vector<std::string> done;
  std::vector<ports::AboutInfo> shown_about;

 protected:
  bool is_main_thread() const override { return true; }
  void edit_impl(Edit command) override {
    static constexpr const char* names[] = {"copy", "cut", "paste", "select all", "undo", "redo"};
    done.push_back(names[static_cast<int>(command)]);
  }
  void close_window_impl() override { done.push_back("close"); }
  void minimize_window_impl() override { done.push_back("minimize"); }
  void toggle_maximized_impl() override { done.push_back("toggle maximized"); }
  void toggle_fullscreen_impl() override { done.push_back("toggle fullscreen"); }
  void show_window_impl() override { done.push_back("show"); }
  void raise_window_impl() override { done.push_back("raise"); }
  void show_about_impl(const ports::AboutInfo& about) override {
    done.push_back("about");
    shown_about.push_back(about);
  }
};

}  // namespace plomira::fakes
