#pragma once
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/gtk_about_panel.hpp"
#include "ports/menu_item_actions.hpp"

typedef struct _GtkWindow GtkWindow;

namespace plomira::backends::gtk {

// The predefined menu items carried out on the window the menu bar sits in. Main thread only.
class GtkMenuItemActions final : public ports::MenuItemActions {
 public:
  // The window exists; the actions act on it until it is destroyed.
  void attach(GtkWindow* window);

 protected:
  bool is_main_thread() const override;
  void edit_impl(Edit command) override;
  void close_window_impl() override;
  void minimize_window_impl() override;
  void toggle_maximized_impl() override;
  void toggle_fullscreen_impl() override;
  void show_window_impl() override;
  void raise_window_impl() override;
  void show_about_impl(const ports::AboutInfo& about) override;

 private:
  GObjectWeakPtr<GtkWindow> window_;
  GtkAboutPanel about_;
};

}  // namespace plomira::backends::gtk
