#pragma once
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/signal_connections.hpp"
#include "backends/gtk/tls_trust.hpp"
#include "backends/gtk/window_hooks.hpp"

namespace plomira::backends::gtk {

// The web engine's context shared by the application's web views: the persistent website-data
// store of the application's identifier, the two custom schemes, and what every view may do:
// navigate, but open no window and save no file; a page whose process ends is loaded again; the
// extra trust of test and demo builds. Main thread only.
class WebContext {
 public:
  struct Settings {
    std::string identifier;    // names the website-data and cache folders
    std::string extra_ca_pem;  // empty in production
  };
  static std::expected<std::unique_ptr<WebContext>, std::string> create(const Settings& settings,
                                                                        const WindowHooks& hooks);
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_.get(); }

  // A view of this context exists: it follows the rules above from now on.
  void take_view(WebKitWebView* view);

 private:
  WebContext(GObjectPtr<WebKitWebContext> context, ExtraTrust trust, const WindowHooks& hooks);
  void connect_signals();

  static void serve_command(WebKitURISchemeRequest* request, gpointer self);
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
  static void serve(WebKitURISchemeRequest* request,
                    const std::function<void(WebKitURISchemeRequest*)>& hook,
                    std::string_view where);
  void on_download_started(WebKitWebContext* context, WebKitDownload* download);
  gboolean on_download_destination(WebKitDownload* download, gchar* suggested_name);
  gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                            WebKitPolicyDecisionType type);
  GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action);
  void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason);
  gboolean on_load_failed_with_tls_errors(WebKitWebView* view, gchar* address,
                                          GTlsCertificate* certificate,
                                          GTlsCertificateFlags errors);

  GObjectPtr<WebKitWebContext> context_;
  ExtraTrust extra_trust_;
  const WindowHooks& hooks_;
  SignalConnections signals_;
};

}  // namespace plomira::backends::gtk
