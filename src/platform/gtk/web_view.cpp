#include "platform/gtk/web_view.hpp"

#include <webkit2/webkit2.h>

#include "app/c_callback_guard.hpp"

namespace plomira::platform::gtk {
namespace {

// Every navigation is allowed; new windows and responses the engine can't show are refused, so
// nothing opens and nothing is saved.
gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      if (!webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  return app::guard_c_callback(
      "a navigation decision", [&] { return decide_policy(decision, type); }, FALSE);
}

// window.open and targeted links: no window, and the page gets no window object back.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  app::guard_c_callback("the page's process end", [&] { webkit_web_view_reload(view); });
}

// Test and demo builds trust their own authority besides the system store: a page whose chain it
// vouches for is allowed for its host and loaded again. Anything else stays refused.
gboolean load_failed_with_tls_errors(WebKitWebView* view, gchar* address,
                                     GTlsCertificate* certificate, const WebContext& context) {
  if (!context.extra_trust().vouches_for(certificate, address)) return FALSE;
  GUri* uri = g_uri_parse(address, G_URI_FLAGS_NONE, nullptr);
  if (!uri) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(context.get(), certificate,
                                                    g_uri_get_host(uri));
  g_uri_unref(uri);
  webkit_web_view_load_uri(view, address);
  return TRUE;
}

gboolean on_load_failed_with_tls_errors(WebKitWebView* view, gchar* address,
                                        GTlsCertificate* certificate, GTlsCertificateFlags,
                                        gpointer data) {
  return app::guard_c_callback(
      "a certificate check",
      [&] {
        return load_failed_with_tls_errors(view, address, certificate,
                                           *static_cast<const WebContext*>(data));
      },
      FALSE);
}

void disable_feature(WebKitSettings* settings, const char* identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

WebKitSettings* settings_for(const config::WindowConfig& record) {
  WebKitSettings* settings = webkit_settings_new();
  // Developer tools are never enabled in this program, whatever the record says.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, !record.javascript_disabled);
  if (record.user_agent) webkit_settings_set_user_agent(settings, record.user_agent->c_str());
  // A hidden or minimised window keeps its page running at full speed: the engine's hidden-page
  // timer throttling and animation suspension are the knobs this engine has for that.
  if (record.background_throttling == config::BackgroundThrottling::disabled) {
    disable_feature(settings, "HiddenPageDOMTimerThrottling");
    disable_feature(settings, "HiddenPageCSSAnimationSuspension");
  }
  return settings;
}

}  // namespace

GtkWidget* create_web_view(const config::WindowConfig& record, const WebContext& context,
                           const WindowHooks& hooks) {
  GObjectPtr<WebKitSettings> settings(settings_for(record));
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  GtkWidget* widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings",
                              settings.get(), "user-content-manager", content.get(), nullptr));
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);

  if (record.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  } else if (record.background_color) {
    const auto& c = *record.background_color;
    const GdkRGBA color{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view, &color);
  }

  // No handler for document-title changes: the window keeps its configured title.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors),
                   const_cast<WebContext*>(&context));
  if (hooks.web_view_created) hooks.web_view_created(view);
  return widget;
}

}  // namespace plomira::platform::gtk
