/*
 * Joins the shell's command bridge to one GTK window and its WebKit web view. install() puts
 * callbacks into the desktop's WindowHooks. web_view_created then injects the page scripts and the
 * window.ipc handler, and the window_created that follows pairs that web view with its window and
 * connects the window signals. The static handlers in BridgeSignals get the BridgeHost as user
 * data. They turn GTK and WebKit signals into shell events on the EventBus, and the bus delivers
 * them back into the page through run_script. The last size, position, scale and theme are cached,
 * so an event is emitted only when a value actually changes.
 */
#include "platform/gtk/bridge_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <memory>

#include "app/c_callback_guard.hpp"
#include "platform/gtk/command_scheme_request.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "shell/modules/channel_module.hpp"
#include "shell/modules/event_module.hpp"
#include "shell/modules/webview_module.hpp"
#include "shell/modules/window_module.hpp"
#include "shell/page_origin.hpp"
#include "shell/page_script_names.hpp"
#include "shell/page_scripts.hpp"

namespace plomira::platform::gtk {
namespace {

namespace events = shell::window_events;

// The detailed signal name makes only messages posted to this handler name reach
// on_script_message; the same name is registered with the content manager after the connect.
std::string message_signal() {
  return "script-message-received::" + std::string(shell::page_names::message_handler);
}

// Payload shapes for the resized and moved events, in physical pixels.
nlohmann::json to_json(const PhysicalSize& s) { return {{"width", s.width}, {"height", s.height}}; }
nlohmann::json to_json(const PhysicalPosition& p) { return {{"x", p.x}, {"y", p.y}}; }

}  // namespace

// The GTK signal handlers; `self` is the BridgeHost.
struct BridgeSignals {
  // Messages that arrive before the main window is paired, or that are not strings, are ignored.
  // The text goes to the bridge with the calling page, and any reply script the bridge returns is
  // evaluated in the main web view.
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self) {
    app::guard_c_callback("a window.ipc message", [&] {
      auto& host = *static_cast<BridgeHost*>(self);
      JSCValue* value = webkit_javascript_result_get_js_value(result);
      if (!host.main_ || !jsc_value_is_string(value)) return;
      // jsc_value_to_string returns a GLib-allocated string, which GFreeDeleter frees; a null
      // result is passed on as an empty view.
      std::unique_ptr<gchar, GFreeDeleter> text(jsc_value_to_string(value));
      const auto script =
          host.bridge_.handle_ipc_message(text ? std::string_view(text.get()) : std::string_view(),
                                          host.calling_page(host.main_->web_view()));
      if (script) host.run_script(host.settings_.window_label, *script);
    });
  }

  static void on_load_changed(WebKitWebView*, int event, gpointer self) {
    // The new document has none of the old one's callbacks, nor the ids it held: what the old one
    // left behind goes, so nothing a page makes piles up across reloads.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    app::guard_c_callback("a page load", [&] {
      auto& host = *static_cast<BridgeHost*>(self);
      host.events_.forget_webview(host.settings_.window_label);
      host.bridge_.page_gone(host.settings_.window_label);
      host.resources_.clear();
    });
  }

  static gboolean on_configure(GtkWidget*, GdkEvent* event, gpointer self) {
    return app::guard_c_callback(
        "a window move or resize",
        [&] { return configured(*static_cast<BridgeHost*>(self), event); }, FALSE);
  }

  // The event's logical size is scaled and rounded to physical pixels: 801x600 at scale 1.5 gives
  // lround(1201.5) = 1202 by 900. Resized and moved are emitted separately, each only when its
  // value differs from the cached one. Returning FALSE lets GTK go on with its own handling.
  static gboolean configured(BridgeHost& host, GdkEvent* event) {
    if (!host.main_) return FALSE;
    // The allocation still has the old size here; the event carries the new one.
    const double scale = host.main_->scale_factor();
    const PhysicalSize size{
        static_cast<std::uint32_t>(std::lround(event->configure.width * scale)),
        static_cast<std::uint32_t>(std::lround(event->configure.height * scale))};
    const PhysicalPosition position = host.main_->inner_position();
    if (size.width != host.last_size_.width || size.height != host.last_size_.height) {
      host.last_size_ = size;
      host.emit(events::resized, to_json(size));
    }
    if (position.x != host.last_position_.x || position.y != host.last_position_.y) {
      host.last_position_ = position;
      host.emit(events::moved, to_json(position));
    }
    return FALSE;
  }

  // FALSE keeps the focus event propagating to GTK's own handlers.
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
    app::guard_c_callback("a focus change",
                          [&] { static_cast<BridgeHost*>(self)->emit(events::focused, nullptr); });
    return FALSE;
  }

  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
    app::guard_c_callback("a focus change",
                          [&] { static_cast<BridgeHost*>(self)->emit(events::blurred, nullptr); });
    return FALSE;
  }

  // last_scale_ is seeded in window_created, so a notify that leaves the factor unchanged emits
  // nothing. The payload carries the new factor and the inner size.
  static void on_scale_factor(GObject*, GParamSpec*, gpointer self) {
    app::guard_c_callback("a scale change", [&] {
      auto& host = *static_cast<BridgeHost*>(self);
      if (!host.main_) return;
      const double scale = host.main_->scale_factor();
      if (scale == host.last_scale_) return;
      host.last_scale_ = scale;
      host.emit(events::scale_factor_changed,
                {{"scaleFactor", scale}, {"size", to_json(host.main_->inner_size())}});
    });
  }

  // The cached theme is seeded in the constructor; only a real switch emits, with the payload
  // "dark" or "light".
  static void on_theme(GObject*, GParamSpec*, gpointer self) {
    app::guard_c_callback("a theme change", [&] {
      auto& host = *static_cast<BridgeHost*>(self);
      const Theme theme = current_theme();
      if (theme == host.last_theme_) return;
      host.last_theme_ = theme;
      host.emit(events::theme_changed, theme == Theme::dark ? "dark" : "light");
    });
  }

  // GtkSettings is process-wide and outlives the window, so its theme handlers are disconnected
  // here; otherwise later theme changes would still call on_theme with this host.
  static void on_destroy(GtkWidget*, gpointer self) {
    app::guard_c_callback("the window's end", [&] {
      static_cast<BridgeHost*>(self)->emit(events::destroyed, nullptr);
    });
    if (GtkSettings* gtk_settings = gtk_settings_get_default()) {
      g_signal_handlers_disconnect_by_data(gtk_settings, self);
    }
  }
};

// Members are built in declaration order, so settings_ exists before bridge_ reads its key,
// authority and location. The event bus delivers each event as a script through run_script.
BridgeHost::BridgeHost(Settings settings)
    : settings_(std::move(settings)),
      events_(
          [this](std::string_view label, const std::string& script) { run_script(label, script); }),
      bridge_(settings_.bridge_key, settings_.authority, settings_.frontend_location) {
  // The shell's own modules, in the order it registers them; path, resources, image and menu
  // modules join from their own areas.
  bridge_.registry().add(std::make_unique<shell::EventModule>(events_));
  // Both modules share queries_, which sees the window only after window_created calls set_main.
  bridge_.registry().add(std::make_unique<shell::WindowModule>(queries_));
  bridge_.registry().add(std::make_unique<shell::WebviewModule>(queries_));
  bridge_.registry().add(std::make_unique<shell::AppModule>(settings_.app));
  bridge_.registry().add(std::make_unique<shell::ChannelModule>());
  // Seeding the theme here lets on_theme tell a real switch from a notify that changes nothing.
  last_theme_ = current_theme();
}

// Every handler connected with this host as data is dropped, so no signal reaches the host after
// it is destroyed. The window and web view are only touched when a main view was paired.
BridgeHost::~BridgeHost() {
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

void BridgeHost::install(WindowHooks& hooks) {
  hooks.web_view_created = [this, before = std::move(hooks.web_view_created)](WebKitWebView* v) {
    if (before) before(v);
    web_view_created(v);
  };
  hooks.window_created = [this, before = std::move(hooks.window_created)](GtkWindow* w,
                                                                          GtkBox* slot) {
    if (before) before(w, slot);
    window_created(w);
  };
  // The command scheme and close hooks are replaced, not chained. Drag positions arrive in logical
  // units and are scaled by drop_position.
  hooks.command_scheme = [this](WebKitURISchemeRequest* request) { serve(request); };
  hooks.page_listens_for_close = [this] { return hold_close(); };
  hooks.file_drag.enter = [this](const std::vector<std::string>& paths, double x, double y) {
    emit(events::drag_enter, {{"paths", paths}, {"position", drop_position(x, y)}});
  };
  hooks.file_drag.over = [this](double x, double y) {
    emit(events::drag_over, {{"position", drop_position(x, y)}});
  };
  hooks.file_drag.drop = [this](const std::vector<std::string>& paths, double x, double y) {
    emit(events::drag_drop, {{"paths", paths}, {"position", drop_position(x, y)}});
  };
  hooks.file_drag.leave = [this] { emit(events::drag_leave, nullptr); };
}

// The web view is held until its window arrives, when window_created pairs the two.
void BridgeHost::web_view_created(WebKitWebView* web_view) {
  new_web_view_ = web_view;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web_view);
  // The raw channel first: window.ipc is defined by the first script when this handler exists.
  g_signal_connect(content, message_signal().c_str(), G_CALLBACK(BridgeSignals::on_script_message),
                   this);
  // Registered after the connect above, under the same name that message_signal builds.
  webkit_user_content_manager_register_script_message_handler(
      content, std::string(shell::page_names::message_handler).c_str());
  const std::string planner = settings_.frontend_location;
  const auto scripts =
      shell::page_scripts({.bridge_key = settings_.bridge_key,
                           .planner_origin = shell::web_origin_text(planner).value_or(""),
                           .window_label = settings_.window_label,
                           .webview_label = settings_.window_label,
                           .freeze_prototype = settings_.freeze_prototype,
                           .zoom_hotkeys = settings_.zoom_hotkeys});
  // The engine's allow and block lists keep the key-carrying transport out of every document that
  // is not the planner's; the transport itself also checks the port, which patterns cannot name.
  const std::string pattern = shell::user_script_pattern(planner).value_or("");
  // WebKit takes allow and block lists as NULL-terminated arrays of URL patterns; this one holds
  // only the planner's pattern.
  const char* planner_pages[] = {pattern.c_str(), nullptr};
  // Planner-only scripts get the pattern as an allow list and other-pages scripts get it as a
  // block list. Any other audience gets neither and runs in every top-level document. With no
  // pattern, other-pages scripts run everywhere.
  for (const shell::PageScript& page_script : scripts) {
    const bool planner_only = page_script.audience == shell::ScriptAudience::planner_only;
    const bool others_only = page_script.audience == shell::ScriptAudience::other_pages;
    if (planner_only && pattern.empty()) continue;  // no planner origin: no page gets the key
    // The scripts run in the top frame only, at document start, before any of the page's own
    // scripts.
    WebKitUserScript* script = webkit_user_script_new(
        page_script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, planner_only ? planner_pages : nullptr,
        others_only && !pattern.empty() ? planner_pages : nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager keeps its own reference to the script, so this one is released.
    webkit_user_script_unref(script);
  }
  g_signal_connect(web_view, "load-changed", G_CALLBACK(BridgeSignals::on_load_changed), this);
}

// A window that comes with no pending web view is ignored. Clearing new_web_view_ keeps a later
// window from taking the same view.
void BridgeHost::window_created(GtkWindow* window) {
  if (!new_web_view_) return;
  main_ = std::make_unique<GtkWindowView>(settings_.window_label, window, new_web_view_);
  new_web_view_ = nullptr;
  queries_.set_main(main_.get());
  g_signal_connect(window, "configure-event", G_CALLBACK(BridgeSignals::on_configure), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(BridgeSignals::on_focus_in), this);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(BridgeSignals::on_focus_out), this);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(BridgeSignals::on_scale_factor),
                   this);
  g_signal_connect(window, "destroy", G_CALLBACK(BridgeSignals::on_destroy), this);
  // The theme follows both the theme name and the dark-preference setting, so either change
  // reaches on_theme.
  if (GtkSettings* gtk_settings = gtk_settings_get_default()) {
    g_signal_connect(gtk_settings, "notify::gtk-theme-name", G_CALLBACK(BridgeSignals::on_theme),
                     this);
    g_signal_connect(gtk_settings, "notify::gtk-application-prefer-dark-theme",
                     G_CALLBACK(BridgeSignals::on_theme), this);
  }
  // Seeded so the first scale notify emits only on a real change.
  last_scale_ = main_->scale_factor();
}

// Only the main web view counts as a calling page; any other or null view gives nullopt. Before a
// URI exists the page address is empty, and the window label also serves as the web view label.
std::optional<shell::CallingPage> BridgeHost::calling_page(WebKitWebView* web_view) const {
  if (!web_view || !main_ || main_->web_view() != web_view) return std::nullopt;
  const char* uri = webkit_web_view_get_uri(web_view);
  return shell::CallingPage{uri ? uri : "", settings_.window_label, settings_.window_label};
}

void BridgeHost::serve(WebKitURISchemeRequest* request) {
  const auto page = calling_page(webkit_uri_scheme_request_get_web_view(request));
  // The bridge decides from the request and its page whether to answer.
  const auto reply = bridge_.handle_scheme_request(read_scheme_request(request), page);
  // A dropped request is never answered: the page's call stays pending.
  if (reply) finish_scheme_request(request, *reply);
}

// Scripts for another label, or sent before the window is paired, are dropped. The script's length
// is passed explicitly, with no completion callback, so any result is discarded.
void BridgeHost::run_script(std::string_view webview_label, const std::string& script) {
  if (!main_ || !main_->web_view() || webview_label != settings_.window_label) return;
  webkit_web_view_evaluate_javascript(main_->web_view(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void BridgeHost::emit(std::string_view event, const nlohmann::json& payload) {
  events_.emit_to(shell::EventTarget::window(settings_.window_label), event, payload);
}

// The scale turns drag coordinates into physical pixels: x = 10 at scale 2 gives 20. Before a
// window is paired the scale is 1.
nlohmann::json BridgeHost::drop_position(double x, double y) const {
  const double scale = main_ ? main_->scale_factor() : 1.0;
  return {{"x", x * scale}, {"y", y * scale}};
}

// The close is held back only when the page listens for close_requested; the event is then sent to
// it and true is returned. Otherwise nothing is sent and false is returned.
bool BridgeHost::hold_close() {
  const auto target = shell::EventTarget::window(settings_.window_label);
  if (!events_.has_listener(events::close_requested, target)) return false;
  events_.emit_to(target, events::close_requested, nullptr);
  return true;
}

}  // namespace plomira::platform::gtk
