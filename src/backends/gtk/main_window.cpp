#include "backends/gtk/main_window.hpp"

#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "backends/gtk/file_drop.hpp"
#include "backends/gtk/main_thread.hpp"
#include "backends/gtk/signal_connections.hpp"
#include "backends/gtk/web_view.hpp"
#include "config/window_icon.hpp"

namespace plomira::backends::gtk {
namespace {

int points(double value) { return static_cast<int>(std::lround(value)); }

void paint_background(GtkWidget* window, const config::Color& c) {
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  // Alpha in thousandths by hand: the CSS parser wants a '.' whatever the locale's decimal mark.
  const int alpha = c.alpha * 1000 / 255;
  char rule[96];
  std::snprintf(rule, sizeof rule, "window { background-color: rgba(%d, %d, %d, %d.%03d); }", c.red,
                c.green, c.blue, alpha / 1000, alpha % 1000);
  gtk_css_provider_load_from_data(css.get(), rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The record's icon and the same image at the launcher's larger sizes: the window manager or dock
// picks the size it shows.
void set_icon(GtkWindow* window, std::span<const std::uint8_t> icon) {
  if (icon.size() != 32 * 32 * 4) return;
  const struct {
    std::span<const std::uint8_t> pixels;
    int size;
  } images[] = {
      {icon, 32}, {config::launcher_icon_128_pixels, 128}, {config::launcher_icon_256_pixels, 256}};
  std::vector<GObjectPtr<GdkPixbuf>> owned;
  GListPtr list;
  for (const auto& [pixels, size] : images) {
    owned.emplace_back(gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, size,
                                                size, size * 4, nullptr, nullptr));
    list.reset(g_list_append(list.release(), owned.back().get()));
  }
  gtk_window_set_icon_list(window, list.get());
}

// The centre of the primary monitor's work area (the screen without panels), or of the first
// monitor when none is marked primary.
void centre_on_primary_monitor(GtkWindow* window, int width, int height) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

// Closing: the window goes at once unless the page listens for the close request.
struct CloseRequest {
  const WindowHooks& hooks;
  gboolean on_delete_event(GtkWidget* /*window*/, GdkEvent* /*event*/) {
    return hooks.page_listens_for_close && hooks.page_listens_for_close() ? TRUE : FALSE;
  }
};

}  // namespace

std::expected<GtkWindow*, std::string> create_window(const WindowSpec& setup, WebContext& context,
                                                     const WindowHooks& hooks, WindowStore& store) {
  assert_main_thread();
  const config::WindowConfig& record = setup.record;
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!widget) return std::unexpected(std::string("the window could not be created"));
  GtkWindow* window = GTK_WINDOW(widget);

  gtk_window_set_title(window, record.title.value_or("").c_str());
  gtk_window_set_resizable(window, record.resizable);
  gtk_window_set_decorated(window, record.decorations);
  gtk_window_set_deletable(window, record.closable);
  gtk_window_set_keep_above(window, record.always_on_top);
  gtk_window_set_keep_below(window, record.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, record.skip_taskbar);
  gtk_window_set_accept_focus(window, record.focusable);
  gtk_window_set_focus_on_map(window, record.focus);
  set_icon(window, setup.icon);
  if (record.background_color && !record.transparent)
    paint_background(widget, *record.background_color);

  // The record's sizes are the content area: the menu bar slot and the web view together.
  const int width = points(record.width);
  const int height = points(record.height);
  gtk_window_set_default_size(window, width, height);
  GdkGeometry limits{};
  int hints = 0;
  if (record.min_width || record.min_height) {
    limits.min_width = points(record.min_width.value_or(0));
    limits.min_height = points(record.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (record.max_width || record.max_height) {
    limits.max_width = record.max_width ? points(*record.max_width) : G_MAXSHORT;
    limits.max_height = record.max_height ? points(*record.max_height) : G_MAXSHORT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &limits, GdkWindowHints(hints));

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Also holds the limit when no window manager enforces the hints.
  if (hints & GDK_HINT_MIN_SIZE)
    gtk_widget_set_size_request(content, limits.min_width, limits.min_height);
  GtkWidget* menu_slot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(content), menu_slot, FALSE, FALSE, 0);
  GtkWidget* view = create_web_view(record, context, hooks);
  // The page first: the engine starts its processes and the request while the rest of the window
  // (menu bar, placement) is built. Nothing is shown before the loop runs again.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), setup.address.c_str());
  gtk_box_pack_start(GTK_BOX(content), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), content);
  if (record.drag_drop_enabled) take_file_drags(view, hooks.file_drag);

  connect_for_life<&CloseRequest::on_delete_event>(
      window, "delete-event", std::make_unique<CloseRequest>(CloseRequest{hooks}),
      "a close request");
  store.add(record.label, window);
  if (hooks.window_created) hooks.window_created(window, GTK_BOX(menu_slot));

  if (record.center) {
    centre_on_primary_monitor(window, width, height);
  } else if (record.x && record.y) {
    gtk_window_move(window, points(*record.x), points(*record.y));
  }
  if (record.maximized) gtk_window_maximize(window);
  if (record.fullscreen) gtk_window_fullscreen(window);

  gtk_widget_show_all(content);
  if (record.visible) {
    gtk_widget_show(widget);
    if (record.focus) gtk_window_present(window);
  }
  gtk_widget_grab_focus(view);
  return window;
}

}  // namespace plomira::backends::gtk
