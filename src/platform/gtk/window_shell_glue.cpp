#include "platform/gtk/window_shell_glue.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <memory>

#include "app/c_callback_guard.hpp"
#include "platform/gtk/command_scheme_request.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "shell/page_script_names.hpp"
#include "shell/window/window_shell.hpp"

namespace plomira::platform::gtk {
namespace {

std::string message_signal() {
  return "script-message-received::" + std::string(shell::page_names::message_handler);
}

}  // namespace

// The GTK signal handlers; `self` is the WindowShellGlue, which is attached to its shell before
// any of them is connected.
struct ShellGlueSignals {
  static WindowShellGlue& glue(gpointer self) { return *static_cast<WindowShellGlue*>(self); }
  static shell::WindowEvents& window_events(gpointer self) {
    return glue(self).shell_->window_events();
  }

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self) {
    app::guard_c_callback("a window.ipc message", [&] {
      WindowShellGlue& g = glue(self);
      JSCValue* value = webkit_javascript_result_get_js_value(result);
      if (!g.main_ || !jsc_value_is_string(value)) return;
      std::unique_ptr<gchar, GFreeDeleter> text(jsc_value_to_string(value));
      g.shell_->ipc_message(text ? std::string_view(text.get()) : std::string_view(),
                            g.label_of(g.main_->web_view()));
    });
  }

  static void on_load_changed(WebKitWebView*, int event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    app::guard_c_callback("a page load", [&] {
      shell::WindowShell& shell = *glue(self).shell_;
      shell.page_replaced(shell.window_label());
    });
  }

  static gboolean on_configure(GtkWidget*, GdkEvent* event, gpointer self) {
    app::guard_c_callback("a window move or resize", [&] {
      const WindowShellGlue& g = glue(self);
      if (!g.main_) return;
      // The allocation still has the old size here; the event carries the new one.
      const double scale = g.main_->scale_factor();
      const PhysicalSize size{
          static_cast<std::uint32_t>(std::lround(event->configure.width * scale)),
          static_cast<std::uint32_t>(std::lround(event->configure.height * scale))};
      window_events(self).configured(size, g.main_->inner_position());
    });
    return FALSE;
  }

  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
    app::guard_c_callback("a focus change", [&] { window_events(self).focus_changed(true); });
    return FALSE;
  }

  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
    app::guard_c_callback("a focus change", [&] { window_events(self).focus_changed(false); });
    return FALSE;
  }

  static void on_scale_factor(GObject*, GParamSpec*, gpointer self) {
    app::guard_c_callback("a scale change", [&] {
      const WindowShellGlue& g = glue(self);
      if (!g.main_) return;
      window_events(self).scale_changed(g.main_->scale_factor(), g.main_->inner_size());
    });
  }

  static void on_theme(GObject*, GParamSpec*, gpointer self) {
    app::guard_c_callback("a theme change",
                          [&] { window_events(self).theme_changed(current_theme()); });
  }

  static void on_destroy(GtkWidget*, gpointer self) {
    app::guard_c_callback("the window's end", [&] { window_events(self).destroyed(); });
    if (GtkSettings* gtk_settings = gtk_settings_get_default()) {
      g_signal_handlers_disconnect_by_data(gtk_settings, self);
    }
  }
};

WindowShellGlue::~WindowShellGlue() {
  if (main_ && main_->window()) g_signal_handlers_disconnect_by_data(main_->window(), this);
  if (main_ && main_->web_view()) {
    g_signal_handlers_disconnect_by_data(main_->web_view(), this);
    g_signal_handlers_disconnect_by_data(
        webkit_web_view_get_user_content_manager(main_->web_view()), this);
  }
  if (GtkSettings* gtk_settings = gtk_settings_get_default()) {
    g_signal_handlers_disconnect_by_data(gtk_settings, this);
  }
}

void WindowShellGlue::attach(shell::WindowShell& shell, WindowHooks& hooks) {
  shell_ = &shell;
  hooks.web_view_created = [this, before = std::move(hooks.web_view_created)](WebKitWebView* v) {
    if (before) before(v);
    web_view_created(v);
  };
  hooks.window_created = [this, before = std::move(hooks.window_created)](GtkWindow* w,
                                                                          GtkBox* slot) {
    if (before) before(w, slot);
    window_created(w);
  };
  hooks.command_scheme = [this](WebKitURISchemeRequest* request) { serve(request); };
  hooks.page_listens_for_close = [this] { return shell_->window_events().close_requested(); };
  hooks.file_drag.enter = [this](const std::vector<std::string>& paths, double x, double y) {
    shell_->window_events().drag_entered(paths, x, y, scale_factor());
  };
  hooks.file_drag.over = [this](double x, double y) {
    shell_->window_events().drag_moved(x, y, scale_factor());
  };
  hooks.file_drag.drop = [this](const std::vector<std::string>& paths, double x, double y) {
    shell_->window_events().dropped(paths, x, y, scale_factor());
  };
  hooks.file_drag.leave = [this] { shell_->window_events().drag_left(); };
}

void WindowShellGlue::web_view_created(WebKitWebView* web_view) {
  new_web_view_ = web_view;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web_view);
  // The raw channel first: window.ipc is defined by the first script when this handler exists.
  g_signal_connect(content, message_signal().c_str(),
                   G_CALLBACK(ShellGlueSignals::on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(
      content, std::string(shell::page_names::message_handler).c_str());
  // The engine's allow and block lists keep the key-carrying transport out of every document that
  // is not the planner's; the transport itself also checks the port, which patterns cannot name.
  const shell::WindowShell::PageSetup setup = shell_->page_setup(shell_->window_label());
  const char* planner_pages[] = {setup.planner_pattern.c_str(), nullptr};
  const bool have_pattern = !setup.planner_pattern.empty();
  for (const shell::PageScript& page_script : setup.scripts) {
    const bool planner_only = page_script.audience == shell::ScriptAudience::planner_only;
    const bool others_only = page_script.audience == shell::ScriptAudience::other_pages;
    // The engine reads a missing allow list as "every document": never so for the key.
    if (planner_only && !have_pattern) continue;
    WebKitUserScript* script = webkit_user_script_new(
        page_script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, planner_only ? planner_pages : nullptr,
        others_only && have_pattern ? planner_pages : nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  g_signal_connect(web_view, "load-changed", G_CALLBACK(ShellGlueSignals::on_load_changed), this);
}

void WindowShellGlue::window_created(GtkWindow* window) {
  if (!new_web_view_) return;
  main_ = std::make_unique<GtkWindowView>(shell_->window_label(), window, new_web_view_);
  new_web_view_ = nullptr;
  queries_.set_main(main_.get());
  g_signal_connect(window, "configure-event", G_CALLBACK(ShellGlueSignals::on_configure), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(ShellGlueSignals::on_focus_in), this);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(ShellGlueSignals::on_focus_out), this);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(ShellGlueSignals::on_scale_factor),
                   this);
  g_signal_connect(window, "destroy", G_CALLBACK(ShellGlueSignals::on_destroy), this);
  if (GtkSettings* gtk_settings = gtk_settings_get_default()) {
    g_signal_connect(gtk_settings, "notify::gtk-theme-name", G_CALLBACK(ShellGlueSignals::on_theme),
                     this);
    g_signal_connect(gtk_settings, "notify::gtk-application-prefer-dark-theme",
                     G_CALLBACK(ShellGlueSignals::on_theme), this);
  }
  shell_->window_events().opened(main_->scale_factor());
}

std::optional<std::string> WindowShellGlue::label_of(WebKitWebView* web_view) const {
  if (!web_view || !main_ || main_->web_view() != web_view) return std::nullopt;
  return main_->webview_label();
}

double WindowShellGlue::scale_factor() const { return main_ ? main_->scale_factor() : 1.0; }

void WindowShellGlue::serve(WebKitURISchemeRequest* request) {
  const auto reply = shell_->command_request(
      read_scheme_request(request), label_of(webkit_uri_scheme_request_get_web_view(request)));
  // A dropped request is never answered: the page's call stays pending.
  if (reply) finish_scheme_request(request, *reply);
}

void WindowShellGlue::evaluate_script(std::string_view webview_label, const std::string& script) {
  if (!main_ || !main_->web_view() || webview_label != main_->webview_label()) return;
  webkit_web_view_evaluate_javascript(main_->web_view(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

std::string WindowShellGlue::current_address(std::string_view webview_label) const {
  if (!main_ || !main_->web_view() || webview_label != main_->webview_label()) return {};
  const char* uri = webkit_web_view_get_uri(main_->web_view());
  return uri ? uri : "";
}

}  // namespace plomira::platform::gtk
