/*
 * Shows a GTK About dialog built from the AboutInfo. It keeps only a weak reference to the dialog,
 * so a second show() while it is open raises that one instead of making another. Any response
 * destroys it.
 */
#include "backends/gtk/gtk_about_panel.hpp"

#include <gtk/gtk.h>

#include "backends/gtk/pixbuf_image.hpp"

namespace plomira::backends::gtk {

void GtkAboutPanel::show(const ports::AboutInfo& about, GtkWindow* parent) {
  // The weak pointer is still set only while the dialog exists, so this is the one-at-a-time path.
  if (dialog_) {
    gtk_window_present(GTK_WINDOW(dialog_.get()));
    return;
  }
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* panel = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(panel, about.name.c_str());
  gtk_about_dialog_set_version(panel, about.version.c_str());
  if (about.copyright) gtk_about_dialog_set_copyright(panel, about.copyright->c_str());
  // The logo is asked for at 64 pixels. A missing icon and an icon that gives no pixbuf both yield
  // an empty pointer and take the else branch.
  if (const auto logo = about.icon ? pixbuf_for(*about.icon, 64) : GObjectPtr<GdkPixbuf>()) {
    gtk_about_dialog_set_logo(panel, logo.get());
  } else {
    gtk_about_dialog_set_logo_icon_name(panel, nullptr);
  }
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  // Every response (close button, Escape, window close) ends in on_response, whatever its code.
  signals_.connect<&GtkAboutPanel::on_response>(dialog, "response", *this,
                                                "the About dialog's answer");
  // Stored only after setup, so an early return above never leaves a half-built dialog behind.
  dialog_.reset(dialog);
  gtk_widget_show(dialog);
}

void GtkAboutPanel::on_response(GtkDialog* dialog, int /*response*/) {
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace plomira::backends::gtk
