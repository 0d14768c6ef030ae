#include "backends/gtk/gtk_menu_bar.hpp"

#include <gtk/gtk.h>

#include <string>
#include <utility>

#include "backends/gtk/gtk_menu_keys.hpp"
#include "backends/gtk/main_thread.hpp"
#include "backends/gtk/pixbuf_image.hpp"
#include "base/c_callback_guard.hpp"
#include "shell/menu/key_press_route.hpp"
#include "shell/menu/predefined_items.hpp"

namespace plomira::backends::gtk {
namespace {

// "&Copy" becomes "_Copy"; a literal underscore is doubled, "&&" is a literal "&".
std::string gtk_mnemonic(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += "__";
    } else if (text[i] != '&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    } else {
      out += '_';
    }
  }
  return out;
}

// Themes draw the menu bar transparent over the window, whose background is the page's colour
// from the window record (a light one): under a dark theme the bar's light text would stand on it.
// The bar takes the theme's own background instead, and follows a change of theme.
void paint_with_theme(GtkWidget* bar) {
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), "menubar { background-color: @theme_bg_color; }", -1,
                                  nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// A menu item's widget and its menu object; lives as long as the item's connection.
struct GtkMenuBar::ItemChoice {
  GtkMenuBar& bar;
  std::shared_ptr<ports::MenuNode> node;
  // A check item's widget toggled itself already; the model follows it.
  void on_activate(GtkWidget* /*item*/) {
    if (bar.reports_.chosen) bar.reports_.chosen(node);
  }
};

GtkMenuBar::GtkMenuBar(MenuBarReports reports) : reports_(std::move(reports)) {
  assert_main_thread();
}

GtkMenuBar::~GtkMenuBar() {
  if (refresh_source_) g_source_remove(refresh_source_);
}

void GtkMenuBar::attach(GtkWindow* window, GtkBox* slot, std::string window_label) {
  assert_main_thread();
  window_ = window;
  slot_ = slot;
  window_label_ = std::move(window_label);
  connect_window_signals(window);
  render();
}

// What the menu bar hears from its window. The widgets it makes (items, pop-ups, the About dialog)
// connect where they are made, through the same connections.
void GtkMenuBar::connect_window_signals(GtkWindow* window) {
  signals_.connect<&GtkMenuBar::on_key_press>(window, "key-press-event", *this, "a key press");
  signals_.connect<&GtkMenuBar::on_window_destroyed>(window, "destroy", *this,
                                                     "the menu bar's window end");
}

void GtkMenuBar::attach_dialog(GtkWindow* dialog) {
  assert_main_thread();
  // After the dialog's own handling: its buttons, Return and Escape come first.
  signals_.connect<&GtkMenuBar::on_dialog_key_press>(dialog, "key-press-event", *this,
                                                     "a key press", G_CONNECT_AFTER);
}

int GtkMenuBar::on_dialog_key_press(GtkWidget* /*dialog*/, GdkEventKey* event) {
  return run_shortcut(*event);
}

bool GtkMenuBar::is_main_thread() const { return backends::gtk::is_main_thread(); }

bool GtkMenuBar::show_menu_bar_impl(const std::string& window_label,
                                    std::shared_ptr<ports::MenuNode> menu) {
  if (window_ && window_label != window_label_) return false;
  menu_ = std::move(menu);
  refresh_impl();
  return true;
}

void GtkMenuBar::refresh_impl() {
  // Later, not now: a change may come from inside an item's own activation.
  if (refresh_source_) return;
  refresh_source_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkMenuBar*>(data);
        self->refresh_source_ = 0;
        base::guard_c_callback("drawing the menu bar", [self] { self->render(); });
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkMenuBar::render() {
  if (!slot_) return;
  if (bar_) gtk_widget_destroy(bar_);
  bar_ = nullptr;
  if (!menu_) return;
  bar_ = build_menu(*menu_, true);
  paint_with_theme(bar_);
  gtk_box_pack_start(slot_, bar_, FALSE, FALSE, 0);
  gtk_widget_show_all(bar_);
}

GtkWidget* GtkMenuBar::build_menu(const ports::MenuNode& container, bool bar) {
  GtkWidget* shell = bar ? gtk_menu_bar_new() : gtk_menu_new();
  for (const auto& child : container.items) {
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), build_item(child));
  }
  return shell;
}

GtkWidget* GtkMenuBar::build_item(const std::shared_ptr<ports::MenuNode>& node) {
  if (node->is_separator()) return gtk_separator_menu_item_new();
  const std::string text = gtk_mnemonic(node->text);
  GtkWidget* item = node->kind == ports::MenuKind::check
                        ? gtk_check_menu_item_new_with_mnemonic(text.c_str())
                        : gtk_menu_item_new_with_mnemonic(text.c_str());
  if (node->kind == ports::MenuKind::check)
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  if (node->accelerator && GTK_IS_ACCEL_LABEL(label)) {
    // Shown only; the key handling above runs the shortcut.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keyval_for(node->accelerator->key),
                              modifiers_for(node->accelerator->modifiers));
  }
  if (node->kind == ports::MenuKind::icon && node->icon) {
    if (const auto pixbuf = pixbuf_for(*node->icon, 16)) {
      // Kept alive between leaving the item and joining the box.
      const auto kept = GObjectPtr<GtkWidget>::retain(label);
      gtk_container_remove(GTK_CONTAINER(item), label);
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(pixbuf.get()), FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(item), box);
    }
  }
  gtk_widget_set_sensitive(item, node->enabled && shell::has_meaning_here(*node));
  if (node->is_container()) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_menu(*node, false));
  } else {
    signals_.connect<&ItemChoice::on_activate>(
        item, "activate", std::make_unique<ItemChoice>(ItemChoice{*this, node}), "a menu item");
  }
  return item;
}

int GtkMenuBar::on_key_press(GtkWidget* widget, GdkEventKey* event) {
  GtkWindow* window = GTK_WINDOW(widget);
  return shell::route_key_press({
      .page = [&] { return gtk_window_propagate_key_event(window, event) != FALSE; },
      .menu_shortcut = [&] { return run_shortcut(*event); },
      .open_menu_bar = [&] { return open_from_keyboard(*event); },
      // Mnemonics, accelerators, then the window's key bindings.
      .window =
          [&] {
            return gtk_window_activate_key(window, event) ||
                   gtk_bindings_activate_event(G_OBJECT(window), event);
          },
  });
}

bool GtkMenuBar::run_shortcut(const GdkEventKey& event) {
  return menu_ && reports_.shortcut && reports_.shortcut(chord_for(event));
}

// The bar would catch its key itself, but the window's keys come here first.
bool GtkMenuBar::open_from_keyboard(const GdkEventKey& event) {
  if (!bar_ || !opens_menu_bar(gtk_widget_get_settings(bar_), event)) return false;
  gtk_menu_shell_select_first(GTK_MENU_SHELL(bar_), FALSE);
  return true;
}

void GtkMenuBar::on_window_destroyed(GtkWidget* /*window*/) {
  window_ = nullptr;
  slot_ = nullptr;
  bar_ = nullptr;
}

ports::MenuHost::Popup GtkMenuBar::popup_impl(const std::string& window_label,
                                              std::shared_ptr<ports::MenuNode> menu,
                                              std::optional<Point> at) {
  if (!window_ || window_label != window_label_ || !menu) return Popup::no_window;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk_window) return Popup::not_shown;
  // A command from the page comes with no input event to pop up at, so "at the pointer" is the
  // pointer's place over the window, asked of the desktop.
  GdkRectangle rect{0, 0, 1, 1};
  if (at) {
    rect.x = static_cast<int>(at->x);
    rect.y = static_cast<int>(at->y);
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return Popup::not_shown;
    gdk_window_get_device_position(gdk_window, pointer, &rect.x, &rect.y, nullptr);
  }
  GtkWidget* popup = build_menu(*menu, false);
  gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(window_), nullptr);
  gtk_widget_show_all(popup);
  gtk_menu_popup_at_rect(GTK_MENU(popup), gdk_window, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  if (!gtk_widget_get_visible(gtk_widget_get_toplevel(popup)) || !gtk_widget_get_mapped(popup)) {
    // It never showed (no pointer grab, for one), so it never closes either: drop it now.
    gtk_widget_destroy(popup);
    return Popup::not_shown;
  }
  signals_.connect<&GtkMenuBar::on_popup_deactivated>(popup, "deactivate", *this,
                                                      "a pop-up menu's end");
  return Popup::shown;
}

void GtkMenuBar::on_popup_deactivated(GtkWidget* popup) {
  // Dropped once it closes; later, because the chosen item is activated after the menu hides.
  g_idle_add(
      [](gpointer widget) -> gboolean {
        base::guard_c_callback("closing a pop-up menu",
                               [widget] { gtk_widget_destroy(GTK_WIDGET(widget)); });
        return G_SOURCE_REMOVE;
      },
      popup);
}

}  // namespace plomira::backends::gtk
