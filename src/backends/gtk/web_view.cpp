/*
 * Builds the web view for one window record and ties it to the shared web context. Settings come
 * from the record, with developer tools and back-forward swipe gestures always off; the view gets
 * its own user-content manager and an optional background colour. The context's take_view runs
 * before the web_view_created hook, so the context's signal handlers are connected ahead of any
 * that the hook adds.
 */
#include "backends/gtk/web_view.hpp"

#include <webkit2/webkit2.h>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/main_thread.hpp"

namespace plomira::backends::gtk {
namespace {

// Walks every feature the engine lists and disables each one whose identifier matches; an
// identifier the engine does not list changes nothing.
void disable_feature(WebKitSettings* settings, const char* identifier) {
  const BoxedPtr<WebKitFeatureList, webkit_feature_list_get_type> features(
      webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
}

GObjectPtr<WebKitSettings> settings_for(const config::WindowConfig& record) {
  GObjectPtr<WebKitSettings> owned(webkit_settings_new());
  WebKitSettings* settings = owned.get();
  // Developer tools are never enabled in this program, whatever the record says.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The record stores the negation, so false there means JavaScript stays on.
  webkit_settings_set_enable_javascript(settings, !record.javascript_disabled);
  if (record.user_agent) webkit_settings_set_user_agent(settings, record.user_agent->c_str());
  // A hidden or minimised window keeps its page running at full speed: the engine's hidden-page
  // timer throttling and animation suspension are the knobs this engine has for that.
  if (record.background_throttling == config::BackgroundThrottling::disabled) {
    disable_feature(settings, "HiddenPageDOMTimerThrottling");
    disable_feature(settings, "HiddenPageCSSAnimationSuspension");
  }
  return owned;
}

}  // namespace

GtkWidget* create_web_view(const config::WindowConfig& record, WebContext& context,
                           const WindowHooks& hooks) {
  assert_main_thread();
  const GObjectPtr<WebKitSettings> settings = settings_for(record);
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  GtkWidget* widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings",
                              settings.get(), "user-content-manager", content.get(), nullptr));
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);

  // Transparency wins over a configured colour; with neither, the engine's default background
  // stays.
  if (record.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  } else if (record.background_color) {
    const auto& c = *record.background_color;
    // Channels run from 0 to 255 and are scaled to 0.0 to 1.0, so an alpha of 128 becomes about
    // 0.50.
    const GdkRGBA color{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view, &color);
  }

  context.take_view(view);
  if (hooks.web_view_created) hooks.web_view_created(view);
  return widget;
}

}  // namespace plomira::backends::gtk
