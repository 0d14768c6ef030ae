#pragma once
#include <gdk/gdk.h>

#include <cstdint>
#include <string>

#include "shell/menu/menu_shortcut.hpp"

typedef struct _GtkSettings GtkSettings;

namespace plomira::backends::gtk {

// A key press as the menu's shortcuts see it: the shortcut's name of the key, and the modifiers.
shell::KeyChord chord_for(const GdkEventKey& event);

// What a menu item's shortcut shows: GDK's key for a shortcut's key name, and its modifiers.
guint keyval_for(const std::string& key);
GdkModifierType modifiers_for(std::uint8_t modifiers);

// Whether the key press is the desktop's key for the menu bar (F10 unless the user set another),
// as `settings` name it.
bool opens_menu_bar(GtkSettings* settings, const GdkEventKey& event);

}  // namespace plomira::backends::gtk
