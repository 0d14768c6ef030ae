#pragma once
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backends/gtk/command_scheme_request.hpp"
#include "backends/gtk/gtk_window_queries.hpp"
#include "backends/gtk/signal_connections.hpp"
#include "backends/gtk/window_hooks.hpp"
#include "ports/page_loader.hpp"
#include "ports/web_view_host.hpp"

namespace plomira::shell {
class PageRecovery;
class WindowShell;
}  // namespace plomira::shell

namespace plomira::backends::gtk {

// The main window and its web view as the core window shell sees them: their GTK signals become
// calls on the shell (commands on both transports, page loads, window events, file drags, the close
// request), and the shell's scripts run in the web view. Failed loads of the page, the responses
// of its main document and the system's network changes go to the page recovery, whose page is
// served on the application's own scheme and whose loads run here. Holds no rule of its own. Main
// thread only; lives as long as the event loop runs.
class WindowShellGlue final : public ports::WebViewHost, public ports::PageLoader {
 public:
  WindowShellGlue() = default;
  ~WindowShellGlue() override = default;
  WindowShellGlue(const WindowShellGlue&) = delete;
  WindowShellGlue& operator=(const WindowShellGlue&) = delete;

  // From now on the window and web view report to `shell`. Sets the hooks this needs, keeping any
  // window_created or web_view_created hook already set (it runs first). Once, before any window.
  void attach(shell::WindowShell& shell, WindowHooks& hooks);

  // From now on the main frame's failed loads go to `recovery` too. Once, before any window.
  void recover_with(shell::PageRecovery& recovery, WindowHooks& hooks);

  const ports::WindowQueries& windows() const;

  void load(const std::string& address) override;

 protected:
  bool is_main_thread() const override;
  bool has_web_view(std::string_view webview_label) const override;
  void evaluate_script_impl(std::string_view webview_label, const std::string& script) override;
  std::string current_address_impl(std::string_view webview_label) const override;

 private:
  void web_view_created(WebKitWebView* web_view);
  void window_created(GtkWindow* window);
  void connect_web_view_signals(WebKitWebView* web_view);
  void connect_window_signals(GtkWindow* window);
  void serve(WebKitURISchemeRequest* request);
  void serve_asset(WebKitURISchemeRequest* request);
  // The label of the shell's web view when `web_view` is it; nothing for any other.
  std::optional<std::string> label_of(WebKitWebView* web_view) const;
  double scale_factor() const;

  // The GTK signals, each turned into one call on the shell.
  void on_script_message(WebKitUserContentManager* content, WebKitJavascriptResult* result);
  void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event);
  gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent event, gchar* address,
                          GError* error);
  gboolean on_load_failed_with_tls_errors(WebKitWebView* web_view, gchar* address,
                                          GTlsCertificate* certificate,
                                          GTlsCertificateFlags errors);
  gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                            WebKitPolicyDecisionType type);
  void on_network_changed(GNetworkMonitor* monitor, gboolean available);
  int on_configure(GtkWidget* window, GdkEvent* event);
  int on_focus_in(GtkWidget* window, GdkEvent* event);
  int on_focus_out(GtkWidget* window, GdkEvent* event);
  void on_scale_factor(GObject* window, GParamSpec* property);
  void on_theme(GObject* settings, GParamSpec* property);
  void on_destroy(GtkWidget* window);

  shell::WindowShell* shell_ = nullptr;
  shell::PageRecovery* recovery_ = nullptr;
  GtkWindowQueries queries_;
  std::unique_ptr<GtkWindowView> main_;
  WebKitWebView* new_web_view_ = nullptr;  // between its creation and its window's
  UnansweredRequests unanswered_;
  // Last, so disconnected first. The toolkit's settings outlive the window: their handlers go
  // with it.
  SignalConnections signals_;
  SignalConnections settings_signals_;
  SignalConnections network_signals_;
};

}  // namespace plomira::backends::gtk
