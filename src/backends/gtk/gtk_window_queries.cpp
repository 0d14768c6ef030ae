/*
 * Answers window, web view, monitor, cursor and theme queries from GTK and GDK state, turning
 * GTK's logical pixels into physical ones by multiplying with the window's or monitor's scale
 * factor. `GtkWindowView` reads through weak handles, so after its window or web view is destroyed
 * each query falls back to zero, false, an empty value or none. `GtkWindowQueries` exposes the
 * single view given to `set_main`, and only while its window is alive. `describe` builds the
 * monitor record shared by the per-window, list and primary lookups.
 */
#include "backends/gtk/gtk_window_queries.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstring>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/main_thread.hpp"

namespace plomira::backends::gtk {
namespace {

// Negative sizes are clamped to 0 before scaling, since the result is unsigned: 800 wide at scale
// 2 gives 1600.
ports::PhysicalSize physical_size(int width, int height, double scale) {
  return {static_cast<std::uint32_t>(std::lround(std::max(0, width) * scale)),
          static_cast<std::uint32_t>(std::lround(std::max(0, height) * scale))};
}

// Positions keep their sign: a monitor left of the origin has a negative x.
ports::PhysicalPosition physical_position(int x, int y, double scale) {
  return {static_cast<std::int32_t>(std::lround(x * scale)),
          static_cast<std::int32_t>(std::lround(y * scale))};
}

ports::MonitorInfo describe(GdkMonitor* monitor) {
  const double scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  ports::MonitorInfo info;
  // A monitor without a model name keeps the record's default name.
  if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
  info.size = physical_size(geometry.width, geometry.height, scale);
  info.position = physical_position(geometry.x, geometry.y, scale);
  info.work_area_size = physical_size(work.width, work.height, scale);
  info.work_area_position = physical_position(work.x, work.y, scale);
  info.scale_factor = scale;
  return info;
}

// Null for a null window, and also for a window that is not yet realized.
GdkWindow* gdk_window_of(GtkWindow* window) {
  return window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
}

GdkWindowState window_state(GtkWindow* window) {
  GdkWindow* gdk = gdk_window_of(window);
  // A zero state reads as every flag off.
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

}  // namespace

ports::Theme current_theme() {
  assert_main_thread();
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return ports::Theme::light;
  gboolean prefer_dark = FALSE;
  gchar* text = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &text,
               nullptr);
  const GCharPtr name(text);
  // Matches names with a dark variant suffix, such as "Adwaita-dark" or "Adwaita:dark".
  const bool dark_name =
      name && (std::strstr(name.get(), "-dark") || std::strstr(name.get(), ":dark"));
  // Either signal alone is enough for dark.
  return prefer_dark || dark_name ? ports::Theme::dark : ports::Theme::light;
}

GtkWindowView::GtkWindowView(std::string label, GtkWindow* window, WebKitWebView* web_view)
    : label_(std::move(label)), window_handle_(window), web_view_handle_(web_view) {
  assert_main_thread();
}

GtkWindow* GtkWindowView::window() const {
  assert_main_thread();
  return window_handle_.get();
}

WebKitWebView* GtkWindowView::web_view() const {
  assert_main_thread();
  return web_view_handle_.get();
}

std::string GtkWindowView::title_impl() const {
  GtkWindow* window = this->window();
  const char* title = window ? gtk_window_get_title(window) : nullptr;
  // A window with no title set gives an empty string.
  return title ? title : "";
}

double GtkWindowView::scale_factor_impl() const {
  GtkWindow* window = this->window();
  // GTK's scale factor is a whole number, and 1.0 is used once the window is gone.
  return window ? gtk_widget_get_scale_factor(GTK_WIDGET(window)) : 1.0;
}

ports::PhysicalPosition GtkWindowView::inner_position_impl() const {
  GdkWindow* gdk = gdk_window_of(window());
  int x = 0, y = 0;
  // The origin of the client area in root coordinates; an unrealized window gives (0, 0).
  if (gdk) gdk_window_get_origin(gdk, &x, &y);
  return physical_position(x, y, scale_factor_impl());
}

ports::PhysicalPosition GtkWindowView::outer_position_impl() const {
  GdkWindow* gdk = gdk_window_of(window());
  GdkRectangle frame{};
  // The frame extents include the decorations the window manager draws around the client area.
  if (gdk) gdk_window_get_frame_extents(gdk, &frame);
  return physical_position(frame.x, frame.y, scale_factor_impl());
}

ports::PhysicalSize GtkWindowView::inner_size_impl() const {
  GtkWindow* window = this->window();
  if (!window) return {};
  // The window's child is the content area. Where the window draws its own title bar and shadow
  // (Wayland), the window's allocation holds those as well.
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  // Falls back to the window itself when it has no child.
  GtkWidget* measured = content ? content : GTK_WIDGET(window);
  return physical_size(gtk_widget_get_allocated_width(measured),
                       gtk_widget_get_allocated_height(measured), scale_factor_impl());
}

ports::PhysicalSize GtkWindowView::outer_size_impl() const {
  GdkWindow* gdk = gdk_window_of(window());
  // Without a realized window there is no frame, so the outer size is the inner size.
  if (!gdk) return inner_size_impl();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  return physical_size(frame.width, frame.height, scale_factor_impl());
}

bool GtkWindowView::is_fullscreen_impl() const {
  // The masked bit converts to true when set.
  return window_state(window()) & GDK_WINDOW_STATE_FULLSCREEN;
}
bool GtkWindowView::is_minimized_impl() const {
  return window_state(window()) & GDK_WINDOW_STATE_ICONIFIED;
}
bool GtkWindowView::is_maximized_impl() const { return window_is(gtk_window_is_maximized); }
bool GtkWindowView::is_focused_impl() const { return window_is(gtk_window_is_active); }
bool GtkWindowView::is_decorated_impl() const { return window_is(gtk_window_get_decorated); }
bool GtkWindowView::is_resizable_impl() const { return window_is(gtk_window_get_resizable); }
// GTK has no separate maximise and minimise switches: a resizable window can be maximised, and
// every normal window can be minimised.
bool GtkWindowView::is_maximizable_impl() const { return is_resizable_impl(); }
// Any live window counts as minimizable.
bool GtkWindowView::is_minimizable_impl() const { return window() != nullptr; }
bool GtkWindowView::is_closable_impl() const { return window_is(gtk_window_get_deletable); }
bool GtkWindowView::is_visible_impl() const {
  GtkWindow* window = this->window();
  return window && gtk_widget_get_visible(GTK_WIDGET(window));
}
bool GtkWindowView::is_enabled_impl() const {
  GtkWindow* window = this->window();
  return window && gtk_widget_get_sensitive(GTK_WIDGET(window));
}
bool GtkWindowView::is_always_on_top_impl() const {
  return window_state(window()) & GDK_WINDOW_STATE_ABOVE;
}

// Shared by the yes/no getters; a destroyed window answers false without calling `query`.
bool GtkWindowView::window_is(int (*query)(GtkWindow*)) const {
  GtkWindow* window = this->window();
  return window && query(window);
}

std::optional<ports::MonitorInfo> GtkWindowView::current_monitor_impl() const {
  GdkWindow* gdk = gdk_window_of(window());
  if (!gdk) return std::nullopt;
  // A window on no monitor gives none.
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (!monitor) return std::nullopt;
  return describe(monitor);
}

std::optional<ports::Theme> GtkWindowView::theme_impl() const { return current_theme(); }

// Does nothing once the window has been destroyed.
void GtkWindowView::toggle_maximize_impl() {
  GtkWindow* window = this->window();
  if (!window) return;
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

ports::PhysicalPosition GtkWindowView::webview_position_impl() const {
  GtkWindow* window = this->window();
  WebKitWebView* view = web_view();
  if (!window || !view) return {};
  int x = 0, y = 0;
  // Maps the web view's (0, 0) into window coordinates, so the offset includes the menu bar slot
  // above it.
  gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(window), 0, 0, &x, &y);
  return physical_position(x, y, scale_factor_impl());
}

ports::PhysicalSize GtkWindowView::webview_size_impl() const {
  WebKitWebView* view = web_view();
  if (!view) return {};
  return physical_size(gtk_widget_get_allocated_width(GTK_WIDGET(view)),
                       gtk_widget_get_allocated_height(GTK_WIDGET(view)), scale_factor_impl());
}

std::vector<std::string> GtkWindowQueries::window_labels_impl() const {
  // A dead window gives an empty list, so no caller gets a label whose window is gone.
  if (main_ && main_->alive()) return {main_->label()};
  return {};
}

ports::WindowView* GtkWindowQueries::window_impl(std::string_view label) const {
  // Only an exact match of the main view's label finds it; any other label gives null.
  if (main_ && main_->alive() && main_->label() == label) return main_;
  return nullptr;
}

std::vector<ports::MonitorInfo> GtkWindowQueries::monitors_impl() const {
  std::vector<ports::MonitorInfo> all;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return all;
  // One record per monitor, in the display's order.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    all.push_back(describe(gdk_display_get_monitor(display, i)));
  }
  return all;
}

std::optional<ports::MonitorInfo> GtkWindowQueries::primary_monitor_impl() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A display without a marked primary monitor (a bare X server) has its first one in that role.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  // A display with no monitors gives none.
  if (!monitor) return std::nullopt;
  return describe(monitor);
}

ports::PhysicalPosition GtkWindowQueries::cursor_position_impl() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return {};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // The pointer position is scaled by the monitor under it, or by 1 when none: (100, 50) on a
  // scale-2 monitor gives (200, 100).
  return physical_position(x, y, monitor ? gdk_monitor_get_scale_factor(monitor) : 1);
}

}  // namespace plomira::backends::gtk
