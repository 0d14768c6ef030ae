/*
 * Turns the GTK and WebKit signals of the main window and its web view into calls on the core
 * window shell, and runs the shell's scripts in that web view. attach wraps the toolkit's hooks.
 * web_view_created runs first: it keeps the new view in new_web_view_ and installs the shell's
 * page scripts. window_created then pairs that view with its window in main_, gives main_ to
 * queries_ and connects the window's signals. Handlers that need the window check main_ first, and
 * scale_factor falls back to 1.0 until main_ exists.
 */
#include "platform/gtk/window_shell_glue.hpp"

#include <gtk/gtk.h>

#include <cmath>
#include <memory>

#include "platform/gtk/command_scheme_request.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/main_thread.hpp"
#include "shell/page_script_names.hpp"
#include "shell/window/window_shell.hpp"

namespace plomira::platform::gtk {
namespace {

// The detailed signal name, so the handler fires only for messages posted to the shell's own
// handler name, not for any other handler on the same content manager.
std::string message_signal() {
  return "script-message-received::" + std::string(shell::page_names::message_handler);
}

}  // namespace

// Every lambda captures this, so the hooks must not fire after this object is gone.
void WindowShellGlue::attach(shell::WindowShell& shell, WindowHooks& hooks) {
  assert_main_thread();
  shell_ = &shell;
  // The earlier hook is moved into the capture and runs before this one, so a hook set elsewhere
  // keeps working; an empty one is skipped.
  hooks.web_view_created = [this, before = std::move(hooks.web_view_created)](WebKitWebView* v) {
    if (before) before(v);
    web_view_created(v);
  };
  hooks.window_created = [this, before = std::move(hooks.window_created)](GtkWindow* w,
                                                                          GtkBox* slot) {
    if (before) before(w, slot);
    window_created(w);
  };
  // From here on, hooks are overwritten rather than chained: an earlier command_scheme, close or
  // file-drag hook is dropped.
  hooks.command_scheme = [this](WebKitURISchemeRequest* request) { serve(request); };
  hooks.page_listens_for_close = [this] { return shell_->window_events().close_requested(); };
  // Drag positions reach the shell with the current scale_factor, which is 1.0 until the main
  // window exists.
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

const WindowQueries& WindowShellGlue::windows() const {
  assert_main_thread();
  return queries_;
}

// Runs before window_created for the same window; the view waits in new_web_view_ until then.
void WindowShellGlue::web_view_created(WebKitWebView* web_view) {
  new_web_view_ = web_view;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web_view);
  // The raw channel first: window.ipc is defined by the first script when this handler exists.
  connect_web_view_signals(web_view);
  webkit_user_content_manager_register_script_message_handler(
      content, std::string(shell::page_names::message_handler).c_str());
  // The engine's allow and block lists keep the key-carrying transport out of every document that
  // is not the planner's; the transport itself also checks the port, which patterns cannot name.
  const shell::WindowShell::PageSetup setup = shell_->page_setup(shell_->window_label());
  // The engine takes a null-terminated array of patterns; this one holds only the planner pattern,
  // and it points into setup, which lives until the loop ends.
  const char* planner_pages[] = {setup.planner_pattern.c_str(), nullptr};
  const bool have_pattern = !setup.planner_pattern.empty();
  // planner_only scripts go only to documents that match the pattern. other_pages scripts are
  // blocked from those documents when a pattern exists, and go everywhere when none does. Any
  // other audience is injected into every top frame.
  for (const shell::PageScript& page_script : setup.scripts) {
    const bool planner_only = page_script.audience == shell::ScriptAudience::planner_only;
    const bool others_only = page_script.audience == shell::ScriptAudience::other_pages;
    // The engine reads a missing allow list as "every document": never so for the key.
    if (planner_only && !have_pattern) continue;
    // Scripts are injected at document start in the top frame only, so they are in place before
    // the page's own scripts run; BoxedPtr releases this reference after add_script, at the end of
    // the iteration.
    const BoxedPtr<WebKitUserScript, webkit_user_script_get_type> script(webkit_user_script_new(
        page_script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, planner_only ? planner_pages : nullptr,
        others_only && have_pattern ? planner_pages : nullptr));
    webkit_user_content_manager_add_script(content, script.get());
  }
}

void WindowShellGlue::window_created(GtkWindow* window) {
  // A window whose web view was not reported first gets no view and no signals.
  if (!new_web_view_) return;
  main_ = std::make_unique<GtkWindowView>(shell_->window_label(), window, new_web_view_);
  // Cleared so that a later window cannot pick up this web view.
  new_web_view_ = nullptr;
  // queries_ learns of the main view before the shell hears opened, so the shell can already ask
  // about it.
  queries_.set_main(main_.get());
  connect_window_signals(window);
  shell_->window_events().opened(main_->scale_factor());
}

void WindowShellGlue::connect_web_view_signals(WebKitWebView* web_view) {
  // Script messages come from the content manager, not from the web view itself.
  signals_.connect<&WindowShellGlue::on_script_message>(
      webkit_web_view_get_user_content_manager(web_view), message_signal().c_str(), *this,
      "a window.ipc message");
  signals_.connect<&WindowShellGlue::on_load_changed>(web_view, "load-changed", *this,
                                                      "a page load");
}

void WindowShellGlue::connect_window_signals(GtkWindow* window) {
  signals_.connect<&WindowShellGlue::on_configure>(window, "configure-event", *this,
                                                   "a window move or resize");
  signals_.connect<&WindowShellGlue::on_focus_in>(window, "focus-in-event", *this,
                                                  "a focus change");
  signals_.connect<&WindowShellGlue::on_focus_out>(window, "focus-out-event", *this,
                                                   "a focus change");
  signals_.connect<&WindowShellGlue::on_scale_factor>(window, "notify::scale-factor", *this,
                                                      "a scale change");
  signals_.connect<&WindowShellGlue::on_destroy>(window, "destroy", *this, "the window's end");
  // The default GtkSettings can be missing when there is no display. It is shared and outlives the
  // window, so its handlers live in settings_signals_ and are dropped in on_destroy, while the
  // window's own handlers end with the window.
  if (GtkSettings* gtk_settings = gtk_settings_get_default()) {
    settings_signals_.connect<&WindowShellGlue::on_theme>(gtk_settings, "notify::gtk-theme-name",
                                                          *this, "a theme change");
    settings_signals_.connect<&WindowShellGlue::on_theme>(
        gtk_settings, "notify::gtk-application-prefer-dark-theme", *this, "a theme change");
  }
}

void WindowShellGlue::on_script_message(WebKitUserContentManager* /*content*/,
                                        WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Messages that arrive before the window exists, and values that are not strings, are dropped
  // without a reply.
  if (!main_ || !jsc_value_is_string(value)) return;
  // jsc_value_to_string returns a newly allocated string, which GCharPtr frees; a null result
  // reaches the shell as an empty message.
  const GCharPtr text(jsc_value_to_string(value));
  shell_->ipc_message(text ? std::string_view(text.get()) : std::string_view(),
                      label_of(main_->web_view()));
}

void WindowShellGlue::on_load_changed(WebKitWebView* /*web_view*/, WebKitLoadEvent event) {
  // Only the commit counts, since the new document has replaced the old one at that point;
  // started, redirected and finished events are ignored.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  shell_->page_replaced(shell_->window_label());
}

// This handler and the focus handlers return FALSE, so GTK goes on to its other handlers and its
// default handling.
int WindowShellGlue::on_configure(GtkWidget* /*window*/, GdkEvent* event) {
  if (!main_) return FALSE;
  // The allocation still has the old size here; the event carries the new one.
  const double scale = main_->scale_factor();
  // GTK gives logical pixels and the shell gets physical ones, rounded: 801 by 600 at scale 2
  // gives 1602 by 1200, and at 1.5 gives 1202 by 900, because 1201.5 rounds away from zero.
  const PhysicalSize size{static_cast<std::uint32_t>(std::lround(event->configure.width * scale)),
                          static_cast<std::uint32_t>(std::lround(event->configure.height * scale))};
  shell_->window_events().configured(size, main_->inner_position());
  return FALSE;
}

int WindowShellGlue::on_focus_in(GtkWidget* /*window*/, GdkEvent* /*event*/) {
  shell_->window_events().focus_changed(true);
  return FALSE;
}

int WindowShellGlue::on_focus_out(GtkWidget* /*window*/, GdkEvent* /*event*/) {
  shell_->window_events().focus_changed(false);
  return FALSE;
}

void WindowShellGlue::on_scale_factor(GObject* /*window*/, GParamSpec* /*property*/) {
  if (!main_) return;
  // The new scale goes out together with the inner size read after the change.
  shell_->window_events().scale_changed(main_->scale_factor(), main_->inner_size());
}

void WindowShellGlue::on_theme(GObject* /*settings*/, GParamSpec* /*property*/) {
  shell_->window_events().theme_changed(current_theme());
}

void WindowShellGlue::on_destroy(GtkWidget* /*window*/) {
  settings_signals_.disconnect_all();
  shell_->window_events().destroyed();
}

std::optional<std::string> WindowShellGlue::label_of(WebKitWebView* web_view) const {
  // A null view, a call before the window exists, or any other web view all give no label.
  if (!web_view || !main_ || main_->web_view() != web_view) return std::nullopt;
  return main_->webview_label();
}

// 1.0 until the main window exists, for example for a drag reported before it.
double WindowShellGlue::scale_factor() const { return main_ ? main_->scale_factor() : 1.0; }

void WindowShellGlue::serve(WebKitURISchemeRequest* request) {
  // The request's own web view decides the label, so a command from any other view reaches the
  // shell with no label.
  const auto reply = shell_->command_request(
      read_scheme_request(request), label_of(webkit_uri_scheme_request_get_web_view(request)));
  // A dropped request is never answered: the page's call stays pending.
  if (reply) finish_scheme_request(request, *reply);
}

void WindowShellGlue::evaluate_script(std::string_view webview_label, const std::string& script) {
  assert_main_thread();
  // An unknown label, or no window yet, runs nothing. No callback is passed, so the script's value
  // and errors are not reported back.
  if (!main_ || !main_->web_view() || webview_label != main_->webview_label()) return;
  webkit_web_view_evaluate_javascript(main_->web_view(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

std::string WindowShellGlue::current_address(std::string_view webview_label) const {
  assert_main_thread();
  // Empty both for an unknown label and for a view that has no page loaded yet.
  if (!main_ || !main_->web_view() || webview_label != main_->webview_label()) return {};
  const char* uri = webkit_web_view_get_uri(main_->web_view());
  return uri ? uri : "";
}

}  // namespace plomira::platform::gtk
