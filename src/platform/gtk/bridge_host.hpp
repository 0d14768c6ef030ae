#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/permission_authority.hpp"
#include "platform/gtk/gtk_window_queries.hpp"
#include "platform/gtk/window_hooks.hpp"
#include "shell/bridge.hpp"
#include "shell/event_bus.hpp"
#include "shell/modules/app_module.hpp"
#include "shell/resource_table.hpp"

namespace plomira::platform::gtk {

// Puts the command bridge into the main window: the page scripts, both transports (the command
// scheme and window.ipc), the window events for listening pages, the shell's file-drop events and
// the close-request hold-back. Lives, on the main thread, as long as the event loop runs.
class BridgeHost {
 public:
  struct Settings {
    std::string_view bridge_key;
    const config::PermissionAuthority& authority;
    std::string frontend_location;
    std::string window_label;  // the one window's label, also its web view's
    shell::AppIdentity app;
    bool zoom_hotkeys = false;
    bool freeze_prototype = false;
  };

  explicit BridgeHost(Settings settings);
  ~BridgeHost();
  BridgeHost(const BridgeHost&) = delete;
  BridgeHost& operator=(const BridgeHost&) = delete;

  // Sets the hooks the bridge needs, keeping any window_created or web_view_created hook already
  // set (it runs first).
  void install(WindowHooks& hooks);

  // Other modules join through the registry, sharing the resource table.
  shell::Bridge& bridge() { return bridge_; }
  shell::EventBus& events() { return events_; }
  shell::ResourceTable& resources() { return resources_; }
  const WindowQueries& windows() const { return queries_; }

 private:
  void web_view_created(WebKitWebView* web_view);
  void window_created(GtkWindow* window);
  void serve(WebKitURISchemeRequest* request);
  void run_script(std::string_view webview_label, const std::string& script);
  std::optional<shell::CallingPage> calling_page(WebKitWebView* web_view) const;
  void emit(std::string_view event, const nlohmann::json& payload);
  nlohmann::json drop_position(double x, double y) const;
  bool hold_close();

  friend struct BridgeSignals;  // the GTK signal handlers, in the source file

  Settings settings_;
  GtkWindowQueries queries_;
  std::unique_ptr<GtkWindowView> main_;
  WebKitWebView* new_web_view_ = nullptr;  // between its creation and its window's
  shell::EventBus events_;
  shell::ResourceTable resources_;
  shell::Bridge bridge_;
  PhysicalSize last_size_;
  PhysicalPosition last_position_;
  double last_scale_ = 0;
  Theme last_theme_ = Theme::light;
};

}  // namespace plomira::platform::gtk
