/*
 * Carries out the menu's predefined commands on the window it was attached to. Edit commands go to
 * the focused widget: engine editing commands for a web view, clipboard calls for an editable
 * entry, nothing otherwise. Window commands toggle maximise or fullscreen from the window's
 * current state and do nothing while no window is held. The About command opens a panel over that
 * window.
 */
#include "backends/gtk/gtk_menu_item_actions.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "backends/gtk/main_thread.hpp"

namespace plomira::backends::gtk {
namespace {

// Maps each edit command to the web engine's editing-command name.
const char* engine_command(ports::MenuItemActions::Edit command) {
  using enum ports::MenuItemActions::Edit;
  switch (command) {
    case copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case select_all:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    case undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case redo:
      return WEBKIT_EDITING_COMMAND_REDO;
  }
  // Reached only for a value outside the enumerators.
  return nullptr;
}

// An entry has no undo of its own to run.
void edit_entry(GtkEditable* editable, ports::MenuItemActions::Edit command) {
  using enum ports::MenuItemActions::Edit;
  switch (command) {
    case copy:
      gtk_editable_copy_clipboard(editable);
      break;
    case cut:
      gtk_editable_cut_clipboard(editable);
      break;
    case paste:
      gtk_editable_paste_clipboard(editable);
      break;
    case select_all:
      // End -1 extends the selection to the end of the text, so 0..-1 selects all of it.
      gtk_editable_select_region(editable, 0, -1);
      break;
    case undo:
    // Undo and redo do nothing in an entry, as the comment above says.
    case redo:
      break;
  }
}

}  // namespace

void GtkMenuItemActions::attach(GtkWindow* window) {
  assert_main_thread();
  window_.reset(window);
}

bool GtkMenuItemActions::is_main_thread() const { return backends::gtk::is_main_thread(); }

void GtkMenuItemActions::edit_impl(Edit command) {
  GtkWindow* window = window_.get();
  // With no window or no focused widget, the command does nothing.
  GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
  if (focus && WEBKIT_IS_WEB_VIEW(focus)) {
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), engine_command(command));
  } else if (focus && GTK_IS_EDITABLE(focus)) {
    edit_entry(GTK_EDITABLE(focus), command);
  }
}

void GtkMenuItemActions::close_window_impl() {
  if (GtkWindow* window = window_.get()) gtk_window_close(window);
}

void GtkMenuItemActions::minimize_window_impl() {
  if (GtkWindow* window = window_.get()) gtk_window_iconify(window);
}

void GtkMenuItemActions::toggle_maximized_impl() {
  GtkWindow* window = window_.get();
  if (!window) return;
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

void GtkMenuItemActions::toggle_fullscreen_impl() {
  GtkWindow* window = window_.get();
  if (!window) return;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // A window with no GdkWindow yet counts as not fullscreen, so the toggle fullscreens it.
  if (gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN)) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

void GtkMenuItemActions::show_window_impl() {
  GtkWindow* window = window_.get();
  if (!window) return;
  // Restores a minimised window before raising it; present alone may not bring it back.
  gtk_window_deiconify(window);
  gtk_window_present(window);
}

void GtkMenuItemActions::raise_window_impl() {
  if (GtkWindow* window = window_.get()) gtk_window_present(window);
}

void GtkMenuItemActions::show_about_impl(const ports::AboutInfo& about) {
  // A null window shows the panel with no parent, so it is not kept above any window.
  about_.show(about, window_.get());
}

}  // namespace plomira::backends::gtk
