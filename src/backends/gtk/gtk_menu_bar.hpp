#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/signal_connections.hpp"
#include "ports/menu_host.hpp"
#include "ports/menu_node.hpp"
#include "shell/menu/menu_shortcut.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkBox GtkBox;
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventKey GdkEventKey;

namespace plomira::backends::gtk {

// What the menu bar reports; what a choice or a key means is the core's.
struct MenuBarReports {
  // An item was chosen with the pointer, in the bar or in a pop-up menu.
  std::function<void(const std::shared_ptr<ports::MenuNode>& item)> chosen;
  // A key press the page left alone: true when it was one of the menu's shortcuts.
  std::function<bool(const shell::KeyChord& chord)> shortcut;
};

// The application menu as the window's menu bar, above the web view, plus pop-up menus.
//
// Shortcuts are not GTK accelerators: a window runs those before its focused widget sees the key,
// so the page would never get Control+C or Control+W. The window's key presses take the core's
// route instead (`shell::route_key_press`). The web view answers asynchronously: it takes every
// key, and hands back the ones the page did not consume. Main thread only.
class GtkMenuBar : public ports::MenuHost {
 public:
  explicit GtkMenuBar(MenuBarReports reports);
  ~GtkMenuBar() override;
  GtkMenuBar(const GtkMenuBar&) = delete;
  GtkMenuBar& operator=(const GtkMenuBar&) = delete;

  // The window exists: the bar goes into `slot`, and the window's keys come here first.
  void attach(GtkWindow* window, GtkBox* slot, std::string window_label);
  // Takes the menu's shortcuts in a dialog that keeps the main window from input, as a sheet
  // leaves the menu usable: a key the dialog does not use itself may still quit.
  void attach_dialog(GtkWindow* dialog);

 protected:
  bool is_main_thread() const override;
  bool show_menu_bar_impl(const std::string& window_label,
                          std::shared_ptr<ports::MenuNode> menu) override;
  void refresh_impl() override;
  Popup popup_impl(const std::string& window_label, std::shared_ptr<ports::MenuNode> menu,
                   std::optional<Point> at) override;

 private:
  struct ItemChoice;
  void connect_window_signals(GtkWindow* window);
  int on_key_press(GtkWidget* window, GdkEventKey* event);
  int on_dialog_key_press(GtkWidget* dialog, GdkEventKey* event);
  void on_window_destroyed(GtkWidget* window);
  void on_popup_deactivated(GtkWidget* popup);

  void render();
  GtkWidget* build_menu(const ports::MenuNode& container, bool bar);
  GtkWidget* build_item(const std::shared_ptr<ports::MenuNode>& node);
  bool run_shortcut(const GdkEventKey& event);
  bool open_from_keyboard(const GdkEventKey& event);

  MenuBarReports reports_;
  GtkWindow* window_ = nullptr;
  GtkBox* slot_ = nullptr;
  GtkWidget* bar_ = nullptr;
  std::string window_label_;
  std::shared_ptr<ports::MenuNode> menu_;
  unsigned refresh_source_ = 0;
  SignalConnections signals_;  // last: disconnected first, while the rest is still whole
};

}  // namespace plomira::backends::gtk
