/*
 * Translates between the menu shortcuts' key names and GDK key values in both directions.
 * `chord_for` turns a key event into the shortcut's key name and modifier bits, so a press can be
 * matched against a menu item's shortcut, while `keyval_for` and `modifiers_for` go the other way
 * to show a shortcut on a menu item. `opens_menu_bar` compares a press with the toolkit's menu bar
 * accelerator setting.
 */
#include "backends/gtk/gtk_menu_keys.hpp"

#include <gtk/gtk.h>

#include <array>
#include <string_view>
#include <utility>

#include "backends/gtk/gobject_ptr.hpp"
#include "base/ascii.hpp"

namespace plomira::backends::gtk {
namespace {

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

// The canonical name of a (lower-case) key, the reverse of `keyval_for`; empty for a key no
// shortcut can name.
std::string key_name_for(guint keyval) {
  // F keys form one run of key values, so F3 becomes "F" plus (F3 - F1 + 1) = "F3".
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
    return "F" + std::to_string(keyval - GDK_KEY_F1 + 1);
  // The named table is searched before the ASCII case, so the plus key (0x2b, printable) is named
  // "Plus" rather than "+".
  for (const auto& [name, named] : kNamedKeys)
    if (named == keyval) return std::string(name);
  // Printable ASCII keys have their character's code as key value.
  if (keyval > 0x20 && keyval < 0x7f)
    return std::string(1, base::ascii_upper(static_cast<char>(keyval)));
  // Modifier keys pressed alone and non-ASCII keys end here, so their chords carry an empty key
  // name.
  return {};
}

}  // namespace

guint keyval_for(const std::string& key) {
  // A single character is lowered first, so "S" and "s" both give GDK_KEY_s, the same lower-case
  // value that `chord_for` names.
  if (key.size() == 1)
    return gdk_unicode_to_keyval(static_cast<unsigned char>(base::ascii_lower(key[0])));
  for (const auto& [name, keyval] : kNamedKeys)
    if (name == key) return keyval;
  return gdk_keyval_from_name(key.c_str());  // F1..F24
}

shell::KeyChord chord_for(const GdkEventKey& event) {
  // Copied because the event is const and the virtual modifiers are written into this state.
  guint state = event.state;
  // Adds the virtual bits, such as Super, that the hardware modifiers map to, so the Super test
  // below can match.
  gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(gdk_display_get_default()),
                                   reinterpret_cast<GdkModifierType*>(&state));
  std::uint8_t modifiers = 0;
  if (state & GDK_CONTROL_MASK) modifiers |= ports::Accelerator::control;
  if (state & GDK_SHIFT_MASK) modifiers |= ports::Accelerator::shift;
  if (state & GDK_MOD1_MASK) modifiers |= ports::Accelerator::alt;
  if (state & GDK_SUPER_MASK) modifiers |= ports::Accelerator::super;
  // Lowered before naming: Shift+A arrives as 'A', becomes 'a' and is named "A" with the shift bit
  // set, matching what `keyval_for` builds.
  return {key_name_for(gdk_keyval_to_lower(event.keyval)), modifiers};
}

// Bits outside the four known modifiers are ignored.
GdkModifierType modifiers_for(std::uint8_t modifiers) {
  guint mask = 0;
  if (modifiers & ports::Accelerator::control) mask |= GDK_CONTROL_MASK;
  if (modifiers & ports::Accelerator::shift) mask |= GDK_SHIFT_MASK;
  if (modifiers & ports::Accelerator::alt) mask |= GDK_MOD1_MASK;
  if (modifiers & ports::Accelerator::super) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

bool opens_menu_bar(GtkSettings* settings, const GdkEventKey& event) {
  gchar* text = nullptr;
  // The string property comes back as a new copy, which `setting` frees.
  g_object_get(settings, "gtk-menu-bar-accel", &text, nullptr);
  const GCharPtr setting(text);
  guint keyval = 0;
  GdkModifierType mods{};
  // An unset or unparseable setting leaves `keyval` at 0, so the press never matches.
  if (setting) gtk_accelerator_parse(setting.get(), &keyval, &mods);
  // The default mask drops lock bits such as Caps Lock and Num Lock, so F10 still matches with Num
  // Lock on.
  const guint state = event.state & gtk_accelerator_get_default_mod_mask();
  return keyval != 0 && gdk_keyval_to_lower(event.keyval) == gdk_keyval_to_lower(keyval) &&
         state == mods;
}

}  // namespace plomira::backends::gtk
