/*
 * Connects the main window and its web view to the shell core and, once recover_with has run, to
 * page recovery. web_view_created records the new view and adds the page scripts; window_created
 * then pairs that view with its window into main_ and reports the window opened. Handlers pass
 * load, policy, certificate, network, window and theme signals to the shell or to recovery_, and
 * command-scheme requests go to the shell.
 */
#include "backends/gtk/window_shell_glue.hpp"

#include <gtk/gtk.h>

#include <cmath>
#include <memory>
#include <string>

#include "backends/gtk/command_scheme_request.hpp"
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/main_thread.hpp"
#include "shell/page/load_failure.hpp"
#include "shell/page/page_script_names.hpp"
#include "shell/page/unreachable_page.hpp"
#include "shell/window/page_recovery.hpp"
#include "shell/window/window_shell.hpp"

namespace plomira::backends::gtk {

// The core names the engine's error codes without the toolkit's headers: they must agree.
namespace engine_errors = shell::engine_errors;
// Each constant the core uses to classify load failures must equal the toolkit's value; a mismatch
// stops the build instead of misreading errors at run time.
static_assert(engine_errors::kIoCancelled == G_IO_ERROR_CANCELLED);
static_assert(engine_errors::kTlsBadCertificate == G_TLS_ERROR_BAD_CERTIFICATE);
static_assert(engine_errors::kNetworkCancelled == WEBKIT_NETWORK_ERROR_CANCELLED);
static_assert(engine_errors::kNetworkUnknownProtocol == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL);
static_assert(engine_errors::kNetworkFileDoesNotExist == WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST);

namespace {

// Read afresh for each failure report, so recovery sees the network state of that moment.
bool network_available() {
  return g_network_monitor_get_network_available(g_network_monitor_get_default()) != FALSE;
}

// The engine's kind of text for a refused certificate, with what was wrong with it.
std::string certificate_text(GTlsCertificateFlags errors) {
  static constexpr struct {
    GTlsCertificateFlags flag;
    const char* what;
  } reasons[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "unknown authority"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "wrong host name"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "not yet valid"},
      {G_TLS_CERTIFICATE_EXPIRED, "expired"},
      {G_TLS_CERTIFICATE_REVOKED, "revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "insecure algorithm"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "certificate error"},
  };
  std::string text = "Unacceptable TLS certificate";
  const char* separator = " (";
  // Example: UNKNOWN_CA together with EXPIRED gives "Unacceptable TLS certificate (unknown
  // authority, expired)", with reasons in the table's order.
  for (const auto& [flag, what] : reasons) {
    if ((errors & flag) == 0) continue;
    text += separator;
    text += what;
    separator = ", ";
  }
  // The separator becomes ", " only after a reason was appended, so flags that match no table
  // entry give the bare text with no parentheses.
  if (*separator == ',') text += ')';
  return text;
}

// The detailed signal name limits the connection to messages posted to the shell's handler name.
std::string message_signal() {
  return "script-message-received::" + std::string(shell::page_names::message_handler);
}

}  // namespace

void WindowShellGlue::attach(shell::WindowShell& shell, WindowHooks& hooks) {
  assert_main_thread();
  shell_ = &shell;
  // Each chained hook runs whatever was set before it first, then the glue's own step.
  hooks.web_view_created = [this, before = std::move(hooks.web_view_created)](WebKitWebView* v) {
    if (before) before(v);
    web_view_created(v);
  };
  hooks.window_created = [this, before = std::move(hooks.window_created)](GtkWindow* w,
                                                                          GtkBox* slot) {
    if (before) before(w, slot);
    window_created(w);
  };
  // Assignment, not chaining: any earlier command-scheme hook is replaced.
  hooks.command_scheme = [this](WebKitURISchemeRequest* request) { serve(request); };
  hooks.page_listens_for_close = [this] { return shell_->window_events().close_requested(); };
  hooks.file_drag.enter = [this](const std::vector<std::string>& paths, double x, double y) {
    // Drag positions go with the window's scale factor, which is 1.0 until the main window exists.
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

// Until this runs, recovery_ is null: load failures, refused certificates and policy decisions
// return FALSE here, and the asset scheme keeps the web context's 404.
void WindowShellGlue::recover_with(shell::PageRecovery& recovery, WindowHooks& hooks) {
  assert_main_thread();
  recovery_ = &recovery;
  hooks.asset_scheme = [this](WebKitURISchemeRequest* request) { serve_asset(request); };
  // The default network monitor is shared by the process and outlives the window, so its
  // connection sits in network_signals_, which on_destroy disconnects.
  network_signals_.connect<&WindowShellGlue::on_network_changed>(
      g_network_monitor_get_default(), "network-changed", *this, "a network change");
}

const ports::WindowQueries& WindowShellGlue::windows() const {
  assert_main_thread();
  return queries_;
}

void WindowShellGlue::web_view_created(WebKitWebView* web_view) {
  // The view is held until window_created pairs it; window_created does nothing if this has not
  // run first.
  new_web_view_ = web_view;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web_view);
  connect_web_view_signals(web_view);
  // The message handler exists only in the shell's own script world, which only the planner's
  // relay joins: the engine tells the handler nothing of the frame that posts, so no page script
  // of any frame may reach it.
  const std::string world(shell::page_names::script_world);
  webkit_user_content_manager_register_script_message_handler_in_world(
      content, std::string(shell::page_names::message_handler).c_str(), world.c_str());
  // The engine's allow and block lists keep the key-carrying transport and the relay out of every
  // document that is not the planner's; the scripts also check the port, which patterns cannot
  // name. The shell gives a pattern with every script for the planner.
  const shell::WindowShell::PageSetup setup = shell_->page_setup(shell_->window_label());
  // A NULL-terminated list holding the one planner pattern, the form the engine takes for allow
  // and block lists; it points into setup, which lives until the loop ends.
  const char* planner_pages[] = {setup.planner_pattern.c_str(), nullptr};
  const bool have_pattern = !setup.planner_pattern.empty();
  for (const shell::PageScript& page_script : setup.scripts) {
    // planner_world scripts run in the shell's world and planner_only scripts in the page's world,
    // both allowed only on planner pages; other_pages scripts are blocked on planner pages when a
    // pattern exists; any other audience gets no list.
    const bool in_world = page_script.audience == shell::ScriptAudience::planner_world;
    const bool planner_only =
        in_world || page_script.audience == shell::ScriptAudience::planner_only;
    const bool others_only = page_script.audience == shell::ScriptAudience::other_pages;
    const char* const* allow = planner_only ? planner_pages : nullptr;
    const char* const* block = others_only && have_pattern ? planner_pages : nullptr;
    // Every script is injected into the top frame only, at document start; BoxedPtr releases the
    // local reference at the end of each turn.
    const BoxedPtr<WebKitUserScript, webkit_user_script_get_type> script(
        in_world ? webkit_user_script_new_for_world(
                       page_script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow, block)
                 : webkit_user_script_new(
                       page_script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, block));
    webkit_user_content_manager_add_script(content, script.get());
  }
}

void WindowShellGlue::window_created(GtkWindow* window) {
  if (!new_web_view_) return;
  main_ = std::make_unique<GtkWindowView>(shell_->window_label(), window, new_web_view_);
  new_web_view_ = nullptr;
  queries_.set_main(main_.get());
  connect_window_signals(window);
  shell_->window_events().opened(main_->scale_factor());
}

void WindowShellGlue::connect_web_view_signals(WebKitWebView* web_view) {
  // Connected on the view's user-content manager, where the engine emits script messages.
  signals_.connect<&WindowShellGlue::on_script_message>(
      webkit_web_view_get_user_content_manager(web_view), message_signal().c_str(), *this,
      "a window.ipc message");
  signals_.connect<&WindowShellGlue::on_load_changed>(web_view, "load-changed", *this,
                                                      "a page load");
  signals_.connect<&WindowShellGlue::on_load_failed>(web_view, "load-failed", *this,
                                                     "a failed page load");
  // After the web context's own handler, which lets test builds' own authority through.
  signals_.connect<&WindowShellGlue::on_load_failed_with_tls_errors>(
      web_view, "load-failed-with-tls-errors", *this, "a refused certificate");
  // The web context connected its own decide-policy handler first and returns FALSE for navigation
  // decisions, so those reach this handler.
  signals_.connect<&WindowShellGlue::on_decide_policy>(web_view, "decide-policy", *this,
                                                       "a navigation decision");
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
  // GtkSettings is process-wide and outlives the window, so its connections are kept in
  // settings_signals_ for on_destroy to drop; without a default settings object no theme change is
  // reported.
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
  // Messages that arrive before the main window exists are dropped, as are any that are neither a
  // string nor the over-limit object.
  if (!main_) return;
  // The relay hands over only the start of a text over the size limit, as this object.
  const std::string over_limit(shell::page_names::over_limit_member);
  // The over-limit object carries the head of the text under one member; a missing or non-string
  // head drops the message.
  if (jsc_value_is_object(value) && jsc_value_object_has_property(value, over_limit.c_str())) {
    const GObjectPtr<JSCValue> head(jsc_value_object_get_property(value, over_limit.c_str()));
    if (!head || !jsc_value_is_string(head.get())) return;
    const GCharPtr text(jsc_value_to_string(head.get()));
    shell_->ipc_message_over_limit(text ? std::string_view(text.get()) : std::string_view(),
                                   label_of(main_->web_view()));
    return;
  }
  if (!jsc_value_is_string(value)) return;
  const GCharPtr text(jsc_value_to_string(value));
  shell_->ipc_message(text ? std::string_view(text.get()) : std::string_view(),
                      label_of(main_->web_view()));
}

void WindowShellGlue::on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event) {
  // Only a commit counts as a page change; unanswered_ is told before the shell and recovery, and
  // recovery gets an empty address when the view has none.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  unanswered_.page_replaced();
  shell_->page_replaced(shell_->window_label());
  const char* address = webkit_web_view_get_uri(web_view);
  if (recovery_) recovery_->committed(address ? address : "");
}

gboolean WindowShellGlue::on_load_failed(WebKitWebView* /*web_view*/, WebKitLoadEvent /*event*/,
                                         gchar* address, GError* error) {
  // FALSE lets the signal's other handlers and its default handling run; otherwise recovery's own
  // answer is returned.
  if (!recovery_ || !error) return FALSE;
  const char* domain = g_quark_to_string(error->domain);
  const shell::LoadFailure failure{.domain = domain ? domain : "",
                                   .code = error->code,
                                   .text = error->message ? error->message : ""};
  return recovery_->load_failed(address ? address : "", failure, network_available());
}

// Runs only when the web context's handler did not vouch for the certificate: the load is refused
// and never goes on.
gboolean WindowShellGlue::on_load_failed_with_tls_errors(WebKitWebView* /*web_view*/,
                                                         gchar* address,
                                                         GTlsCertificate* /*certificate*/,
                                                         GTlsCertificateFlags errors) {
  if (!recovery_) return FALSE;
  // The failure is reported in the core's TLS domain with the bad-certificate code, the values the
  // static asserts tie to the toolkit.
  const shell::LoadFailure failure{.domain = std::string(engine_errors::kTlsDomain),
                                   .code = engine_errors::kTlsBadCertificate,
                                   .text = certificate_text(errors)};
  return recovery_->load_failed(address ? address : "", failure, network_available());
}

gboolean WindowShellGlue::on_decide_policy(WebKitWebView* /*web_view*/,
                                           WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type) {
  if (!recovery_) return FALSE;
  // An allowed navigation returns FALSE and leaves the decision to the engine; a refused one is
  // ignored and TRUE stops further handlers.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (recovery_->navigation_allowed(target ? target : "")) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  const char* address = webkit_uri_response_get_uri(response);
  const auto status = static_cast<int>(webkit_uri_response_get_status_code(response));
  // Example: if recovery refuses status 503, the response is ignored and reported as a failure in
  // the HTTP status domain with code 503 and text "HTTP 503".
  if (!address || !recovery_->refuses_response(address, status)) return FALSE;
  // The host's own error body is never shown: the response is refused first, then reported.
  webkit_policy_decision_ignore(decision);
  recovery_->load_failed(address,
                         {.domain = std::string(shell::kHttpStatusDomain),
                          .code = status,
                          .text = "HTTP " + std::to_string(status)},
                         network_available());
  return TRUE;
}

void WindowShellGlue::on_network_changed(GNetworkMonitor* /*monitor*/, gboolean available) {
  if (recovery_) recovery_->network_changed(available != FALSE);
}

int WindowShellGlue::on_configure(GtkWidget* /*window*/, GdkEvent* event) {
  // Example: an event of 800 by 600 logical pixels at scale factor 2 reports 1600 by 1200, with
  // lround taking fractional results to the nearest pixel; FALSE lets GTK's own handling go on.
  if (!main_) return FALSE;
  // The allocation still has the old size here; the event carries the new one.
  const double scale = main_->scale_factor();
  const ports::PhysicalSize size{
      static_cast<std::uint32_t>(std::lround(event->configure.width * scale)),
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
  // The inner size is read when the notification arrives, so the shell gets it together with the
  // new factor.
  shell_->window_events().scale_changed(main_->scale_factor(), main_->inner_size());
}

void WindowShellGlue::on_theme(GObject* /*settings*/, GParamSpec* /*property*/) {
  shell_->window_events().theme_changed(current_theme());
}

// Only the process-wide sources are disconnected here; the connections in signals_ go when their
// instances are destroyed or when the glue is.
void WindowShellGlue::on_destroy(GtkWidget* /*window*/) {
  settings_signals_.disconnect_all();
  network_signals_.disconnect_all();
  shell_->window_events().destroyed();
}

// Any view other than the main window's, including one seen before the window exists, has no
// label.
std::optional<std::string> WindowShellGlue::label_of(WebKitWebView* web_view) const {
  if (!web_view || !main_ || main_->web_view() != web_view) return std::nullopt;
  return main_->webview_label();
}

double WindowShellGlue::scale_factor() const { return main_ ? main_->scale_factor() : 1.0; }

void WindowShellGlue::serve(WebKitURISchemeRequest* request) {
  // The shell answers at once or not at all; a request without a reply is parked in unanswered_,
  // which is told of each commit through page_replaced.
  const auto reply = shell_->command_request(
      read_scheme_request(request), label_of(webkit_uri_scheme_request_get_web_view(request)));
  // A dropped request gets no reply: the page's call stays pending, for a while, or fails.
  if (reply) {
    finish_scheme_request(request, *reply);
  } else {
    unanswered_.keep(request);
  }
}

void WindowShellGlue::serve_asset(WebKitURISchemeRequest* request) {
  // No recovery, no address or no document all give a 404 with an empty body; a found document is
  // served as uncached HTML under the unreachable page's content security policy.
  const char* address = webkit_uri_scheme_request_get_uri(request);
  const auto document = recovery_ && address ? recovery_->document(address) : std::nullopt;
  if (!document) {
    finish_scheme_request(request,
                          {.status = 404, .content_type = "text/plain", .body = {}, .headers = {}});
    return;
  }
  finish_scheme_request(request, {.status = 200,
                                  .content_type = "text/html; charset=utf-8",
                                  .body = *document,
                                  .headers = {
                                      {"Content-Security-Policy", shell::unreachable_page_policy()},
                                      {"Cache-Control", "no-store"},
                                  }});
}

bool WindowShellGlue::is_main_thread() const { return backends::gtk::is_main_thread(); }

bool WindowShellGlue::has_web_view(std::string_view webview_label) const {
  return main_ && main_->web_view() && webview_label == main_->webview_label();
}

// The label is not consulted: the script runs in the main view with its length passed explicitly,
// and with no callback, so its result is not returned.
void WindowShellGlue::evaluate_script_impl(std::string_view /*webview_label*/,
                                           const std::string& script) {
  webkit_web_view_evaluate_javascript(main_->web_view(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

std::string WindowShellGlue::current_address_impl(std::string_view /*webview_label*/) const {
  // An empty string stands for a view that has no address yet.
  const char* uri = webkit_web_view_get_uri(main_->web_view());
  return uri ? uri : "";
}

void WindowShellGlue::load(const std::string& address) {
  assert_main_thread();
  // Loading before the main window and its view exist does nothing.
  if (!main_ || !main_->web_view()) return;
  webkit_web_view_load_uri(main_->web_view(), address.c_str());
}

}  // namespace plomira::backends::gtk
