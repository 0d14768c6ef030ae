/*
 * Builds the web engine context shared by the application's web views. create makes per-user data
 * and cache folders named by the identifier, ties a website data manager and a SQLite cookie file
 * to them, and registers the asset and command schemes as secure and CORS-enabled. Asset requests
 * get a 404; command requests go to the hooks' command_scheme handler when one is set. Downloads
 * the engine starts are cancelled.
 */
#include "platform/gtk/web_context.hpp"

#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/c_callback_guard.hpp"
#include "shell/schemes.hpp"

namespace plomira::platform::gtk {
namespace {

// Example: base "/home/u/.local/share" and identifier "app" give "/home/u/.local/share/app".
std::string user_folder(const char* base, const std::string& identifier) {
  std::unique_ptr<char, GFreeDeleter> path(g_build_filename(base, identifier.c_str(), nullptr));
  return path.get();
}

// A 404 with an empty text/plain body.
void finish_not_found(WebKitURISchemeRequest* request) {
  GObjectPtr<GInputStream> body(g_memory_input_stream_new());
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body.get(), 0));
  webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The asset set is empty and the asset protocol disabled: the application's own origin serves
// nothing.
void serve_asset(WebKitURISchemeRequest* request, gpointer) { finish_not_found(request); }

void serve_command(WebKitURISchemeRequest* request, gpointer user_data) {
  // user_data is the hooks object handed over by create; command_scheme is read at each request,
  // so a handler set after create still applies.
  const auto& hooks = *static_cast<const WindowHooks*>(user_data);
  const bool served = app::guard_c_callback(
      "a command-scheme request",
      [&] {
        if (hooks.command_scheme) {
          hooks.command_scheme(request);
        } else {
          finish_not_found(request);
        }
        return true;
      },
      false);
  // Failed before any answer: the request ends as a failed load, not a call left hanging.
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request failed");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

// Nothing is ever downloaded: a download the engine starts (a download link, a response it can't
// show) is cancelled before it picks a destination, so no file is written.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Cancelled at once, and again if the engine still asks for a destination; returning TRUE marks
  // that question as handled.
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) -> gboolean {
                     webkit_download_cancel(d);
                     return TRUE;
                   }),
                   nullptr);
  webkit_download_cancel(download);
}

}  // namespace

WebContext::WebContext(GObjectPtr<WebKitWebContext> context, ExtraTrust trust,
                       const WindowHooks& hooks)
    : context_(std::move(context)), extra_trust_(std::move(trust)), hooks_(hooks) {}

std::expected<std::unique_ptr<WebContext>, std::string> WebContext::create(
    const Settings& settings, const WindowHooks& hooks) {
  // The engine's persistent store for this application: cookies and local storage survive a
  // restart.
  const std::string data_dir = user_folder(g_get_user_data_dir(), settings.identifier);
  const std::string cache_dir = user_folder(g_get_user_cache_dir(), settings.identifier);
  for (const std::string& dir : {data_dir, cache_dir}) {
    // Folders open to the user alone; a folder that already exists counts as success.
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
      return std::unexpected("cannot create the folder " + dir + ": " + std::strerror(errno));
    }
  }
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(data.get()));
  if (!context) return std::unexpected("the web engine could not create its context");

  // Cookies are stored in cookies.sqlite inside the data folder.
  const std::string cookies = data_dir + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(data.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  // The new object takes its own reference to the context by copying the GObjectPtr; the local one
  // is released on return.
  std::unique_ptr<WebContext> web_context(
      new WebContext(context, ExtraTrust(settings.extra_ca_pem), hooks));
  const std::string asset(shell::kAssetScheme), command(shell::kCommandScheme);
  webkit_web_context_register_uri_scheme(context.get(), asset.c_str(), serve_asset, nullptr,
                                         nullptr);
  // Handler data is the address of the hooks the new object refers to, so those hooks must outlive
  // the context.
  webkit_web_context_register_uri_scheme(context.get(), command.c_str(), serve_command,
                                         const_cast<WindowHooks*>(&web_context->hooks_), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // Both schemes get the same treatment, so the asset origin and the command scheme are equally
  // secure and CORS-enabled.
  for (const std::string& scheme : {asset, command}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  g_signal_connect(context.get(), "download-started", G_CALLBACK(on_download_started), nullptr);
  return web_context;
}

}  // namespace plomira::platform::gtk
