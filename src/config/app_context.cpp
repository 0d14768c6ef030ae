/*
 * Assembles the read-only AppContext from built-in constants and build_settings() in numbered
 * steps: identity, the main window, the frontend location, bundle icons, updater settings, the
 * package version and the permission authority. Any step that fails to parse or build returns an
 * error, and no context is produced. FacilitySettings' members are also defined here, next to the
 * JSON library include.
 */
#include "config/app_context.hpp"

#include <ranges>

#include <nlohmann/json.hpp>

#include "config/build_settings.hpp"
#include "config/window_icon.hpp"

namespace plomira::config {
namespace {

constexpr std::string_view product_name = "Plomira";
constexpr std::string_view feed_path = "/downloads/updates/latest.json";

// The main window: the values this program sets against a record's defaults.
WindowConfig main_window() {
  WindowConfig window;
  window.center = true;
  window.width = 1440;
  window.height = 900;
  window.min_width = 1024;
  window.min_height = 700;
  window.title = std::string(product_name);
  window.zoom_hotkeys_enabled = true;
  window.devtools = false;
  window.background_color = Color{.red = 0xF7, .green = 0xFA, .blue = 0xF8, .alpha = 0xFF};
  window.background_throttling = BackgroundThrottling::disabled;
  return window;
}

// An ordered_json keeps insertion order, so the keys print as endpoints, pubkey, windows; the
// endpoint list holds the single feed URL.
nlohmann::ordered_json updater_settings(std::string_view feed_url, std::string_view pubkey) {
  nlohmann::ordered_json updater = nlohmann::ordered_json::object();
  updater["endpoints"] = nlohmann::ordered_json::array({std::string(feed_url)});
  updater["pubkey"] = std::string(pubkey);
  updater["windows"] = nlohmann::ordered_json::object({{"installMode", "passive"}});
  return updater;
}

}  // namespace

FacilitySettings::FacilitySettings() = default;
FacilitySettings::FacilitySettings(const FacilitySettings&) = default;
FacilitySettings::FacilitySettings(FacilitySettings&&) noexcept = default;
FacilitySettings& FacilitySettings::operator=(const FacilitySettings&) = default;
FacilitySettings& FacilitySettings::operator=(FacilitySettings&&) noexcept = default;
FacilitySettings::~FacilitySettings() = default;

void FacilitySettings::insert(std::string name, nlohmann::ordered_json value) {
  // std::map::emplace does not replace: a second insert under the same name keeps the first value.
  entries_.emplace(std::move(name), std::move(value));
}

const nlohmann::ordered_json* FacilitySettings::find(std::string_view name) const {
  // The transparent comparator lets a string_view look up entries without building a std::string.
  const auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> FacilitySettings::names() const {
  std::vector<std::string> out;
  // The names come out in the map's ascending order, not in insertion order.
  for (const auto& name : entries_ | std::views::keys) out.push_back(name);
  return out;
}

std::string identifier_for_host(std::string_view host) {
  std::vector<std::string> labels;
  for (auto label : host | std::views::split('.')) {
    if (!label.empty()) labels.emplace_back(label.begin(), label.end());
  }
  std::string out;
  for (const std::string& label : labels | std::views::reverse) out += label + ".";
  return out + "planner";
}

std::expected<AppContext, std::string> create_app_context() {
  const BuildSettings& settings = build_settings();
  AppContext context;
  Config& config = context.config;

  // 1. Identity and the window record.
  config.identity.product_name = std::string(product_name);
  config.identity.version = std::string(settings.version);
  config.windows.push_back(main_window());

  // 2. The frontend location.
  auto frontend = base::Url::parse(std::string(settings.origin) + std::string(kFrontendPath));
  if (!frontend)
    return std::unexpected("the frontend location does not parse: " + frontend.error());
  // The derived identifier uses the host as base::Url normalised it, so it is lower case.
  config.identity.identifier = settings.identifier.empty() ? identifier_for_host(frontend->host())
                                                           : std::string(settings.identifier);

  // 3. Bundle, security, switches and build sections.
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.build.frontend_dist = std::move(*frontend);

  // 4. Facility settings: the updater only.
  const std::string feed_url = settings.feed_url.empty()
                                   ? std::string(settings.origin) + std::string(feed_path)
                                   : std::string(settings.feed_url);
  config.plugins.insert("updater", updater_settings(feed_url, settings.pubkey));

  // 5. Package information.
  auto version = base::parse_semver(settings.version);
  if (!version) return std::unexpected("the package version does not parse: " + version.error());
  context.package = PackageInfo{
      .name = std::string(product_name),
      .version = std::move(*version),
      .authors = "Plomira",
      .description = "Plomira desktop planner for macOS and Windows",
      .crate_name = "plomira-planner",
  };

  // 6. The command-permission tables: the manifests, the allowed table for window "main" (its
  // label patterns compiled) and the authority that guards them.
  auto permissions = built_in_permission_authority();
  if (!permissions)
    return std::unexpected("the permission tables do not build: " + permissions.error());
  context.permissions = std::move(*permissions);

  // 7. Icon, assets and security pattern.
  context.default_window_icon = window_icon_pixels;
  context.pattern = SecurityPattern::plain;
  return context;
}

}  // namespace plomira::config
