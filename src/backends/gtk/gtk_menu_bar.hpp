#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/signal_connections.hpp"
#include "ports/menu_host.hpp"
#include "ports/menu_node.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkBox GtkBox;
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventKey GdkEventKey;
typedef struct _GtkDialog GtkDialog;

namespace plomira::platform::gtk {

// What the menu does outside the window it sits in.
struct MenuBarActions {
  // The lifecycle's exit path (Quit): ends the loop with status 0, honouring a pending restart.
  std::function<void()> quit;
  // Every activation, after its own action ran: the page's menu events.
  std::function<void(const std::shared_ptr<shell::MenuNode>& item)> activated;
};

// The application menu as the window's menu bar, above the web view, plus pop-up menus.
//
// Shortcuts are not GTK accelerators: a window runs those before its focused widget sees the key,
// so the page would never get Control+C or Control+W. The window's key presses go to the focused
// widget first; only a key it leaves alone is matched against the menu's shortcuts. The web view
// answers asynchronously: it takes every key, and hands back the ones the page did not consume.
// Main thread only.
class GtkMenuBar : public MenuHost {
 public:
  GtkMenuBar(MenuBarActions actions, shell::AboutInfo about);
  ~GtkMenuBar() override;
  GtkMenuBar(const GtkMenuBar&) = delete;
  GtkMenuBar& operator=(const GtkMenuBar&) = delete;

  // The window exists: the bar goes into `slot`, and the window's keys come here first.
  void attach(GtkWindow* window, GtkBox* slot, std::string window_label);
  // Takes the menu's shortcuts in a dialog that keeps the main window from input, as a sheet
  // leaves the menu usable: a key the dialog does not use itself may still quit.
  void attach_dialog(GtkWindow* dialog);

  bool show_menu_bar(const std::string& window_label,
                     std::shared_ptr<shell::MenuNode> menu) override;
  void refresh() override;
  Popup popup(const std::string& window_label, std::shared_ptr<shell::MenuNode> menu,
              std::optional<Point> at) override;

 private:
  struct ItemChoice;
  void connect_window_signals(GtkWindow* window);
  int on_key_press(GtkWidget* window, GdkEventKey* event);
  int on_dialog_key_press(GtkWidget* dialog, GdkEventKey* event);
  void on_window_destroyed(GtkWidget* window);
  void on_popup_deactivated(GtkWidget* popup);
  void on_about_response(GtkDialog* dialog, int response);

  void render();
  GtkWidget* build_menu(const shell::MenuNode& container, bool bar);
  GtkWidget* build_item(const std::shared_ptr<shell::MenuNode>& node);
  bool run_shortcut(GdkEventKey* event);
  bool open_from_keyboard(GdkEventKey* event);
  void activate(const std::shared_ptr<shell::MenuNode>& node);
  void perform(const shell::MenuNode& node);
  void show_about(const shell::MenuNode& node);

  MenuBarActions actions_;
  shell::AboutInfo about_;
  GtkWindow* window_ = nullptr;
  GtkBox* slot_ = nullptr;
  GtkWidget* bar_ = nullptr;
  std::string window_label_;
  std::shared_ptr<shell::MenuNode> menu_;
  unsigned refresh_source_ = 0;
  GObjectWeakPtr<GtkWidget> about_dialog_;  // the open About dialog, cleared when it goes
  SignalConnections signals_;  // last: disconnected first, while the rest is still whole
};

}  // namespace plomira::platform::gtk
