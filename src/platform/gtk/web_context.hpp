#pragma once
#include <expected>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/tls_trust.hpp"
#include "platform/gtk/window_hooks.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace plomira::platform::gtk {

// The web engine's context shared by the application's web views: the persistent website-data
// store of the application's identifier, the two custom schemes, download refusal and the extra
// trust of test and demo builds.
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
  const ExtraTrust& extra_trust() const { return extra_trust_; }

 private:
  WebContext(GObjectPtr<WebKitWebContext> context, ExtraTrust trust, const WindowHooks& hooks);
  GObjectPtr<WebKitWebContext> context_;
  ExtraTrust extra_trust_;
  const WindowHooks& hooks_;
};

}  // namespace plomira::platform::gtk
