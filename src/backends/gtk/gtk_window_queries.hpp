#pragma once
#include <string>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/main_thread.hpp"
#include "ports/window_queries.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace plomira::backends::gtk {

// One window and its web view as the bridge's window and web-view commands see them. Holds weak
// pointers: both handles go null when GTK destroys them. Main thread only: the port's entries check
// that, and window() and web_view(), which the rest of the desktop uses, check it too.
class GtkWindowView final : public ports::WindowView {
 public:
  GtkWindowView(std::string label, GtkWindow* window, WebKitWebView* web_view);
  ~GtkWindowView() override = default;
  GtkWindowView(const GtkWindowView&) = delete;
  GtkWindowView& operator=(const GtkWindowView&) = delete;

  GtkWindow* window() const;
  WebKitWebView* web_view() const;
  bool alive() const { return window() != nullptr; }

 protected:
  bool is_main_thread() const override { return backends::gtk::is_main_thread(); }
  std::string label_impl() const override { return label_; }
  std::string title_impl() const override;
  double scale_factor_impl() const override;
  ports::PhysicalPosition inner_position_impl() const override;
  ports::PhysicalPosition outer_position_impl() const override;
  ports::PhysicalSize inner_size_impl() const override;
  ports::PhysicalSize outer_size_impl() const override;
  bool is_fullscreen_impl() const override;
  bool is_minimized_impl() const override;
  bool is_maximized_impl() const override;
  bool is_focused_impl() const override;
  bool is_decorated_impl() const override;
  bool is_resizable_impl() const override;
  bool is_maximizable_impl() const override;
  bool is_minimizable_impl() const override;
  bool is_closable_impl() const override;
  bool is_visible_impl() const override;
  bool is_enabled_impl() const override;
  bool is_always_on_top_impl() const override;
  std::optional<ports::MonitorInfo> current_monitor_impl() const override;
  std::optional<ports::Theme> theme_impl() const override;
  void toggle_maximize_impl() override;
  std::string webview_label_impl() const override { return label_; }
  ports::PhysicalPosition webview_position_impl() const override;
  ports::PhysicalSize webview_size_impl() const override;

 private:
  bool window_is(int (*query)(GtkWindow*)) const;

  std::string label_;
  GObjectWeakPtr<GtkWindow> window_handle_;
  GObjectWeakPtr<WebKitWebView> web_view_handle_;
};

// The program's windows (one, "main") and the display's monitors. Main thread only.
class GtkWindowQueries final : public ports::WindowQueries {
 public:
  void set_main(GtkWindowView* view) {
    assert_main_thread();
    main_ = view;
  }

 protected:
  bool is_main_thread() const override { return backends::gtk::is_main_thread(); }
  std::vector<std::string> window_labels_impl() const override;
  ports::WindowView* window_impl(std::string_view label) const override;
  std::vector<ports::MonitorInfo> monitors_impl() const override;
  std::optional<ports::MonitorInfo> primary_monitor_impl() const override;
  ports::PhysicalPosition cursor_position_impl() const override;

 private:
  GtkWindowView* main_ = nullptr;
};

// The theme GTK paints with: dark when the settings prefer it or the theme's name says so.
ports::Theme current_theme();

}  // namespace plomira::backends::gtk
