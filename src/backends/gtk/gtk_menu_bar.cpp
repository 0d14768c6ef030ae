#include "backends/gtk/gtk_menu_bar.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <string>
#include <utility>

#include "backends/gtk/main_thread.hpp"
#include "base/ascii.hpp"
#include "base/c_callback_guard.hpp"
#include "shell/menu/menu_shortcut.hpp"

namespace plomira::platform::gtk {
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

// The keys a shortcut names by word, as GDK knows them.
constexpr std::array<std::pair<std::string_view, guint>, 16> kNamedKeys{{
    {"Enter", GDK_KEY_Return},
    {"Escape", GDK_KEY_Escape},
    {"Space", GDK_KEY_space},
    {"Tab", GDK_KEY_Tab},
    {"Backspace", GDK_KEY_BackSpace},
    {"Delete", GDK_KEY_Delete},
    {"Insert", GDK_KEY_Insert},
    {"Home", GDK_KEY_Home},
    {"End", GDK_KEY_End},
    {"PageUp", GDK_KEY_Page_Up},
    {"PageDown", GDK_KEY_Page_Down},
    {"Up", GDK_KEY_Up},
    {"Down", GDK_KEY_Down},
    {"Left", GDK_KEY_Left},
    {"Right", GDK_KEY_Right},
    {"Plus", GDK_KEY_plus},
}};

guint keyval_for(const std::string& key) {
  if (key.size() == 1)
    return gdk_unicode_to_keyval(static_cast<unsigned char>(base::ascii_lower(key[0])));
  for (const auto& [name, keyval] : kNamedKeys)
    if (name == key) return keyval;
  return gdk_keyval_from_name(key.c_str());  // F1..F24
}

// The canonical name of a (lower-case) key, the reverse of `keyval_for`; empty for a key no
// shortcut can name.
std::string key_name_for(guint keyval) {
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
    return "F" + std::to_string(keyval - GDK_KEY_F1 + 1);
  for (const auto& [name, named] : kNamedKeys)
    if (named == keyval) return std::string(name);
  // Printable ASCII keys have their character's code as key value.
  if (keyval > 0x20 && keyval < 0x7f)
    return std::string(1, base::ascii_upper(static_cast<char>(keyval)));
  return {};
}

// A key press as the menu's shortcuts see it.
shell::KeyChord chord_for(const GdkEventKey& event) {
  guint state = event.state;
  gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(gdk_display_get_default()),
                                   reinterpret_cast<GdkModifierType*>(&state));
  std::uint8_t modifiers = 0;
  if (state & GDK_CONTROL_MASK) modifiers |= shell::Accelerator::control;
  if (state & GDK_SHIFT_MASK) modifiers |= shell::Accelerator::shift;
  if (state & GDK_MOD1_MASK) modifiers |= shell::Accelerator::alt;
  if (state & GDK_SUPER_MASK) modifiers |= shell::Accelerator::super;
  return {key_name_for(gdk_keyval_to_lower(event.keyval)), modifiers};
}

GdkModifierType modifiers_for(std::uint8_t modifiers) {
  guint mask = 0;
  if (modifiers & shell::Accelerator::control) mask |= GDK_CONTROL_MASK;
  if (modifiers & shell::Accelerator::shift) mask |= GDK_SHIFT_MASK;
  if (modifiers & shell::Accelerator::alt) mask |= GDK_MOD1_MASK;
  if (modifiers & shell::Accelerator::super) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

// Items that mean nothing on this desktop keep their place but cannot be chosen: a program may
// not hide other programs' windows, and there is no system services menu.
bool has_meaning_here(const shell::MenuNode& node) {
  return node.kind != shell::MenuKind::predefined ||
         (node.predefined != shell::PredefinedItem::hide_others &&
          node.predefined != shell::PredefinedItem::services);
}

GObjectPtr<GdkPixbuf> pixbuf_for(const shell::Image& image, int size) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4)
    return {};
  const GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  const GObjectPtr<GdkPixbuf> full(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width) * 4));
  return GObjectPtr<GdkPixbuf>(
      gdk_pixbuf_scale_simple(full.get(), size, size, GDK_INTERP_BILINEAR));
}

// Runs an editing command on whatever has the keyboard focus: the page, or an entry.
void edit_focused(GtkWindow* window, shell::PredefinedItem item) {
  using enum shell::PredefinedItem;
  GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
  if (focus && WEBKIT_IS_WEB_VIEW(focus)) {
    const char* command = nullptr;
    switch (item) {
      case copy:
        command = WEBKIT_EDITING_COMMAND_COPY;
        break;
      case cut:
        command = WEBKIT_EDITING_COMMAND_CUT;
        break;
      case paste:
        command = WEBKIT_EDITING_COMMAND_PASTE;
        break;
      case select_all:
        command = WEBKIT_EDITING_COMMAND_SELECT_ALL;
        break;
      case undo:
        command = WEBKIT_EDITING_COMMAND_UNDO;
        break;
      case redo:
        command = WEBKIT_EDITING_COMMAND_REDO;
        break;
      default:
        return;
    }
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), command);
  } else if (focus && GTK_IS_EDITABLE(focus)) {
    GtkEditable* editable = GTK_EDITABLE(focus);
    switch (item) {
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
        gtk_editable_select_region(editable, 0, -1);
        break;
      default:
        break;
    }
  }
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
  std::shared_ptr<shell::MenuNode> node;
  // A check item's widget toggled itself already; the model follows it.
  void on_activate(GtkWidget* /*item*/) { bar.activate(node); }
};

GtkMenuBar::GtkMenuBar(MenuBarActions actions, shell::AboutInfo about)
    : actions_(std::move(actions)), about_(std::move(about)) {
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
  return run_shortcut(event);
}

bool GtkMenuBar::show_menu_bar(const std::string& window_label,
                               std::shared_ptr<shell::MenuNode> menu) {
  assert_main_thread();
  if (window_ && window_label != window_label_) return false;
  menu_ = std::move(menu);
  refresh();
  return true;
}

void GtkMenuBar::refresh() {
  assert_main_thread();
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

GtkWidget* GtkMenuBar::build_menu(const shell::MenuNode& container, bool bar) {
  GtkWidget* shell = bar ? gtk_menu_bar_new() : gtk_menu_new();
  for (const auto& child : container.items) {
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), build_item(child));
  }
  return shell;
}

GtkWidget* GtkMenuBar::build_item(const std::shared_ptr<shell::MenuNode>& node) {
  if (node->is_separator()) return gtk_separator_menu_item_new();
  const std::string text = gtk_mnemonic(node->text);
  GtkWidget* item = node->kind == shell::MenuKind::check
                        ? gtk_check_menu_item_new_with_mnemonic(text.c_str())
                        : gtk_menu_item_new_with_mnemonic(text.c_str());
  if (node->kind == shell::MenuKind::check)
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  if (node->accelerator && GTK_IS_ACCEL_LABEL(label)) {
    // Shown only; the key handling above runs the shortcut.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keyval_for(node->accelerator->key),
                              modifiers_for(node->accelerator->modifiers));
  }
  if (node->kind == shell::MenuKind::icon && node->icon) {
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
  gtk_widget_set_sensitive(item, node->enabled && has_meaning_here(*node));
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
  // The focused widget first: the page decides about every key before the menu does.
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  if (run_shortcut(event)) return TRUE;
  if (open_from_keyboard(event)) return TRUE;
  // The rest of what a window does with a key: mnemonics, accelerators, its key bindings.
  if (gtk_window_activate_key(window, event)) return TRUE;
  return gtk_bindings_activate_event(G_OBJECT(window), event);
}

bool GtkMenuBar::open_from_keyboard(GdkEventKey* event) {
  // The desktop's key for the menu bar (F10 unless the user set another). The bar would catch it
  // itself, but this handler has the window's keys first.
  if (!bar_) return false;
  gchar* text = nullptr;
  g_object_get(gtk_widget_get_settings(bar_), "gtk-menu-bar-accel", &text, nullptr);
  const GCharPtr setting(text);
  guint keyval = 0;
  GdkModifierType mods{};
  if (setting) gtk_accelerator_parse(setting.get(), &keyval, &mods);
  const guint state = event->state & gtk_accelerator_get_default_mod_mask();
  if (keyval == 0 || gdk_keyval_to_lower(event->keyval) != gdk_keyval_to_lower(keyval) ||
      state != mods)
    return false;
  gtk_menu_shell_select_first(GTK_MENU_SHELL(bar_), FALSE);
  return true;
}

void GtkMenuBar::on_window_destroyed(GtkWidget* /*window*/) {
  window_ = nullptr;
  slot_ = nullptr;
  bar_ = nullptr;
}

bool GtkMenuBar::run_shortcut(GdkEventKey* event) {
  if (!menu_) return false;
  const auto found = shell::find_shortcut(*menu_, chord_for(*event), has_meaning_here);
  if (!found) return false;
  // A check item's new state is drawn with the bar; a click draws its own.
  if (found->kind == shell::MenuKind::check) refresh();
  activate(found);
  return true;
}

void GtkMenuBar::activate(const std::shared_ptr<shell::MenuNode>& node) {
  shell::choose_item(node, {.perform = [this](const shell::MenuNode& item) { perform(item); },
                            .chosen = actions_.activated});
}

void GtkMenuBar::perform(const shell::MenuNode& node) {
  using enum shell::PredefinedItem;
  switch (node.predefined) {
    case copy:
    case cut:
    case paste:
    case select_all:
    case undo:
    case redo:
      edit_focused(window_, node.predefined);
      return;
    case quit:
      if (actions_.quit) actions_.quit();
      return;
    case about:
      show_about(node);
      return;
    case separator:
    case services:
    case hide_others:
      return;
    default:
      break;
  }
  if (!window_) return;
  switch (node.predefined) {
    case close_window:
      gtk_window_close(window_);
      break;  // the normal close path
    case minimize:
    case hide:
      gtk_window_iconify(window_);
      break;  // this program's only window: hiding is minimising
    case maximize:
      if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
      } else {
        gtk_window_maximize(window_);
      }
      break;
    case fullscreen: {
      GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
      if (gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN)) {
        gtk_window_unfullscreen(window_);
      } else {
        gtk_window_fullscreen(window_);
      }
      break;
    }
    case show_all:
      gtk_window_deiconify(window_);
      gtk_window_present(window_);
      break;
    case bring_all_to_front:
      gtk_window_present(window_);
      break;
    default:
      break;
  }
}

void GtkMenuBar::show_about(const shell::MenuNode& node) {
  if (about_dialog_) {
    gtk_window_present(GTK_WINDOW(about_dialog_.get()));
    return;
  }
  const shell::AboutInfo& info = node.about ? *node.about : about_;
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, info.name.c_str());
  gtk_about_dialog_set_version(about, info.version.c_str());
  if (info.copyright) gtk_about_dialog_set_copyright(about, info.copyright->c_str());
  const auto& icon = info.icon ? info.icon : about_.icon;
  if (const auto logo = icon ? pixbuf_for(*icon, 64) : GObjectPtr<GdkPixbuf>()) {
    gtk_about_dialog_set_logo(about, logo.get());
  } else {
    gtk_about_dialog_set_logo_icon_name(about, nullptr);
  }
  if (window_) gtk_window_set_transient_for(GTK_WINDOW(dialog), window_);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  signals_.connect<&GtkMenuBar::on_about_response>(dialog, "response", *this,
                                                   "the About dialog's answer");
  about_dialog_.reset(dialog);
  gtk_widget_show(dialog);
}

void GtkMenuBar::on_about_response(GtkDialog* dialog, int /*response*/) {
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

MenuHost::Popup GtkMenuBar::popup(const std::string& window_label,
                                  std::shared_ptr<shell::MenuNode> menu, std::optional<Point> at) {
  assert_main_thread();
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

}  // namespace plomira::platform::gtk
