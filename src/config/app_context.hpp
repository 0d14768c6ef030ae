#pragma once
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/semver.hpp"
#include "base/url.hpp"
#include "config/permission_authority.hpp"
#include "config/window_config.hpp"

namespace plomira::config {

// The planner's path on the maker's origin: the frontend location is the origin plus this.
inline constexpr std::string_view kFrontendPath = "/desktop";

// The identity at the top of the configuration record.
struct Identity {
  std::string product_name;
  std::string version;     // the text; PackageInfo holds it parsed
  std::string identifier;  // reverse-domain: the maker's host labels reversed, then "planner"
  std::optional<std::string> main_binary_name;
  std::optional<std::string> schema;
};

struct PackageInfo {
  std::string name;
  base::Version version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct BuildConfig {
  base::Url frontend_dist;           // where the page comes from
  std::optional<base::Url> dev_url;  // absent: never a local development address
};

enum class SecurityPattern { plain, isolation };

struct AssetProtocolConfig {
  bool enabled = false;
  std::vector<std::string> scope;
};

struct SecurityConfig {
  std::optional<std::string> csp, dev_csp;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  AssetProtocolConfig asset_protocol;
  SecurityPattern pattern = SecurityPattern::plain;
  std::vector<std::string> capabilities;
  std::optional<std::map<std::string, std::string>> headers;
};

struct AppSwitches {
  bool macos_private_api = false;
  bool with_global_object = false;
  bool enable_app_identifier = false;
  bool has_tray_icon = false;
};

struct BundleConfig {
  bool active = true;
  std::string targets = "all";
  std::vector<std::string> icons;
  std::optional<std::string> publisher, homepage, copyright, category, license, license_file;
  std::optional<std::string> short_description, long_description;
};

// A facility's settings by facility name. Exactly the facilities the program configures.
// The values' type is only named here, and every member that makes, copies or ends one is in
// app_context.cpp, so the many files that include this one do not parse the JSON library.
class FacilitySettings {
 public:
  FacilitySettings();
  FacilitySettings(const FacilitySettings&);
  FacilitySettings(FacilitySettings&&) noexcept;
  FacilitySettings& operator=(const FacilitySettings&);
  FacilitySettings& operator=(FacilitySettings&&) noexcept;
  ~FacilitySettings();

  void insert(std::string name, nlohmann::ordered_json value);
  // Nothing when the facility has no entry.
  const nlohmann::ordered_json* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, nlohmann::ordered_json, std::less<>> entries_;
};

struct Config {
  Identity identity;
  std::vector<WindowConfig> windows;
  BuildConfig build;
  SecurityConfig security;
  AppSwitches app;
  FacilitySettings plugins;
  BundleConfig bundle;
};

// The application's own assets by path. This program carries none.
class AssetSet {
 public:
  std::optional<std::span<const std::uint8_t>> find(std::string_view /*path*/) const {
    return std::nullopt;
  }
  bool empty() const { return true; }
};

// The read-only bundle of built-in data, created once at start-up and never changed afterwards.
struct AppContext {
  Config config;
  PackageInfo package;
  std::span<const std::uint8_t> default_window_icon;  // 32x32 RGBA
  AssetSet assets;
  SecurityPattern pattern = SecurityPattern::plain;
  // The command-permission tables behind their lock; shared by the bridge on the main thread.
  std::shared_ptr<const PermissionAuthority> permissions;
};

// Builds the context from the program's built-in values and its build settings. Fails only when a
// built-in text does not parse (frontend location, version); the error says which.
std::expected<AppContext, std::string> create_app_context();

// "plomira.example" -> "example.plomira.planner".
std::string identifier_for_host(std::string_view host);

}  // namespace plomira::config
