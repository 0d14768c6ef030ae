#include "backends/gtk/web_context.hpp"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "backends/gtk/main_thread.hpp"
#include "base/c_callback_guard.hpp"
#include "shell/page/schemes.hpp"
#include "shell/window/page_policy.hpp"

namespace plomira::backends::gtk {
namespace {

std::string user_folder(const char* base, const std::string& identifier) {
  const GCharPtr path(g_build_filename(base, identifier.c_str(), nullptr));
  return path.get();
}

void finish_not_found(WebKitURISchemeRequest* request) {
  GObjectPtr<GInputStream> body(g_memory_input_stream_new());
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body.get(), 0));
  webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

WebContext::WebContext(GObjectPtr<WebKitWebContext> context, ExtraTrust trust,
                       const WindowHooks& hooks)
    : context_(std::move(context)), extra_trust_(std::move(trust)), hooks_(hooks) {}

std::expected<std::unique_ptr<WebContext>, std::string> WebContext::create(
    const Settings& settings, const WindowHooks& hooks) {
  assert_main_thread();
  // The engine's persistent store for this application: cookies and local storage survive a
  // restart.
  const std::string data_dir = user_folder(g_get_user_data_dir(), settings.identifier);
  const std::string cache_dir = user_folder(g_get_user_cache_dir(), settings.identifier);
  for (const std::string& dir : {data_dir, cache_dir}) {
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
      return std::unexpected("cannot create the folder " + dir + ": " + std::strerror(errno));
    }
  }
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(data.get()));
  if (!context) return std::unexpected("the web engine could not create its context");

  const std::string cookies = data_dir + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(data.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  std::unique_ptr<WebContext> web_context(
      new WebContext(context, ExtraTrust(settings.extra_ca_pem), hooks));
  const std::string asset(shell::kAssetScheme), command(shell::kCommandScheme);
  webkit_web_context_register_uri_scheme(context.get(), asset.c_str(), serve_asset,
                                         web_context.get(), nullptr);
  webkit_web_context_register_uri_scheme(context.get(), command.c_str(), serve_command,
                                         web_context.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  for (const std::string& scheme : {asset, command}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  web_context->connect_signals();
  return web_context;
}

void WebContext::connect_signals() {
  signals_.connect<&WebContext::on_download_started>(context_.get(), "download-started", *this,
                                                     "a download");
}

void WebContext::take_view(WebKitWebView* view) {
  assert_main_thread();
  // No handler for document-title changes: the window keeps its configured title.
  signals_.connect<&WebContext::on_decide_policy>(view, "decide-policy", *this,
                                                  "a navigation decision");
  signals_.connect<&WebContext::on_create>(view, "create", *this, "a request for a new window");
  signals_.connect<&WebContext::on_web_process_terminated>(view, "web-process-terminated", *this,
                                                           "the page's process end");
  signals_.connect<&WebContext::on_load_failed_with_tls_errors>(view, "load-failed-with-tls-errors",
                                                                *this, "a certificate check");
}

void WebContext::serve_command(WebKitURISchemeRequest* request, gpointer self) {
  serve(request, static_cast<WebContext*>(self)->hooks_.command_scheme, "a command-scheme request");
}

// The asset set is empty and the asset protocol disabled: the application's own origin serves only
// what the window's hooks serve (the page shown when a page cannot be reached).
void WebContext::serve_asset(WebKitURISchemeRequest* request, gpointer self) {
  serve(request, static_cast<WebContext*>(self)->hooks_.asset_scheme, "an asset-scheme request");
}

void WebContext::serve(WebKitURISchemeRequest* request,
                       const std::function<void(WebKitURISchemeRequest*)>& hook,
                       std::string_view where) {
  const bool served = base::guard_c_callback(
      where,
      [&] {
        if (hook) {
          hook(request);
        } else {
          finish_not_found(request);
        }
        return true;
      },
      false);
  // Failed before any answer: the request ends as a failed load, not a call left hanging.
  if (!served) {
    const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request failed"));
    webkit_uri_scheme_request_finish_error(request, error.get());
  }
}

namespace {

shell::PageProcessEnd process_end(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return shell::PageProcessEnd::crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return shell::PageProcessEnd::exceeded_memory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
  return shell::PageProcessEnd::ended_by_program;
}

}  // namespace

// Asked before the download picks a destination, and again when it does: a cancelled download
// writes no file.
void WebContext::on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download) {
  if (shell::page_may(shell::PageAsk::download)) return;
  signals_.connect<&WebContext::on_download_destination>(download, "decide-destination", *this,
                                                         "a download");
  webkit_download_cancel(download);
}

gboolean WebContext::on_download_destination(WebKitDownload* download, gchar* /*suggested_name*/) {
  if (shell::page_may(shell::PageAsk::download)) return FALSE;
  webkit_download_cancel(download);
  return TRUE;
}

// A navigation is the page recovery's to decide (the window's glue asks it next); a new window and
// a response the engine can't show are the page policy's.
gboolean WebContext::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type) {
  bool refused = false;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      refused = !shell::page_may(shell::PageAsk::open_window);
      break;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      refused = !webkit_response_policy_decision_is_mime_type_supported(
                    WEBKIT_RESPONSE_POLICY_DECISION(decision)) &&
                !shell::page_may(shell::PageAsk::save_response);
      break;
    default:
      break;
  }
  if (refused) webkit_policy_decision_ignore(decision);
  return refused;
}

// window.open and targeted links: the policy above refuses them, so no window is made here and
// the page gets no window object back.
GtkWidget* WebContext::on_create(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/) {
  return nullptr;
}

void WebContext::on_web_process_terminated(WebKitWebView* view,
                                           WebKitWebProcessTerminationReason reason) {
  if (shell::reload_after(process_end(reason))) webkit_web_view_reload(view);
}

// Test and demo builds trust their own authority besides the system store: a page whose chain it
// vouches for is allowed for its host and loaded again. Anything else stays refused.
gboolean WebContext::on_load_failed_with_tls_errors(WebKitWebView* view, gchar* address,
                                                    GTlsCertificate* certificate,
                                                    GTlsCertificateFlags /*errors*/) {
  if (!extra_trust_.vouches_for(certificate, address)) return FALSE;
  const GUriPtr uri(g_uri_parse(address, G_URI_FLAGS_NONE, nullptr));
  if (!uri) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(context_.get(), certificate,
                                                    g_uri_get_host(uri.get()));
  webkit_web_view_load_uri(view, address);
  return TRUE;
}

}  // namespace plomira::backends::gtk
