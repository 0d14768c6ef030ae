#pragma once
#include <string>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/main_thread.hpp"
#include "ports/window_queries.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace plomira::platform::gtk {

// One window and its web view as the bridge's window and web-view commands see them. Holds weak
// pointers: both handles go null when GTK destroys them. Main thread only: every member that
// reaches GTK goes through window() or web_view(), which check the thread.
class GtkWindowView final : public WindowView {
 public:
  GtkWindowView(std::string label, GtkWindow* window, WebKitWebView* web_view);
  ~GtkWindowView() override = default;
  GtkWindowView(const GtkWindowView&) = delete;
  GtkWindowView& operator=(const GtkWindowView&) = delete;

  GtkWindow* window() const;
  WebKitWebView* web_view() const;
  bool alive() const { return window() != nullptr; }

  std::string label() const override { return label_; }
  std::string title() const override;
  double scale_factor() const override;
  PhysicalPosition inner_position() const override;
  PhysicalPosition outer_position() const override;
  PhysicalSize inner_size() const override;
  PhysicalSize outer_size() const override;
  bool is_fullscreen() const override;
  bool is_minimized() const override;
  bool is_maximized() const override;
  bool is_focused() const override;
  bool is_decorated() const override;
  bool is_resizable() const override;
  bool is_maximizable() const override;
  bool is_minimizable() const override;
  bool is_closable() const override;
  bool is_visible() const override;
  bool is_enabled() const override;
  bool is_always_on_top() const override;
  std::optional<MonitorInfo> current_monitor() const override;
  std::optional<Theme> theme() const override;
  void toggle_maximize() override;
  std::string webview_label() const override { return label_; }
  PhysicalPosition webview_position() const override;
  PhysicalSize webview_size() const override;

 private:
  bool window_is(int (*query)(GtkWindow*)) const;

  std::string label_;
  GObjectWeakPtr<GtkWindow> window_handle_;
  GObjectWeakPtr<WebKitWebView> web_view_handle_;
};

// The program's windows (one, "main") and the display's monitors. Main thread only.
class GtkWindowQueries final : public WindowQueries {
 public:
  void set_main(GtkWindowView* view) {
    assert_main_thread();
    main_ = view;
  }

  std::vector<std::string> window_labels() const override;
  WindowView* window(std::string_view label) const override;
  std::vector<MonitorInfo> monitors() const override;
  std::optional<MonitorInfo> primary_monitor() const override;
  PhysicalPosition cursor_position() const override;

 private:
  GtkWindowView* main_ = nullptr;
};

// The theme GTK paints with: dark when the settings prefer it or the theme's name says so.
Theme current_theme();

}  // namespace plomira::platform::gtk
