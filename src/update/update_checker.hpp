#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/semver.hpp"
#include "base/url.hpp"
#include "ports/main_thread_runner.hpp"
#include "update/bundle_kind.hpp"
#include "update/http_header.hpp"
#include "update/transport_settings.hpp"
#include "update/update_error.hpp"
#include "update/updater_settings.hpp"

namespace plomira::update {

// The words this build names its platform by in feed addresses and manifest keys.
inline constexpr std::string_view kOperatingSystemWord = "linux";
// The processor this program was built for, so that a build for another processor asks the feed
// for its own archive.
#if defined(__x86_64__)
inline constexpr std::string_view kArchitectureWord = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kArchitectureWord = "aarch64";
#else
#error "no feed platform word for this processor"
#endif

// The settings of one feed check, built anew for each check by prepare_update_checker: a plain
// record that checks nothing itself. check_update_feed does the check with them.
struct UpdateChecker {
  std::vector<base::Url> endpoints;  // feed addresses, tried in this order
  base::Version current_version;
  HttpHeaders headers;  // extra request headers
  std::string os = std::string(kOperatingSystemWord);
  std::string arch = std::string(kArchitectureWord);
  std::string bundle_type = std::string(kBundleKindWord);  // the installed bundle's kind word
  TransportSettings transport;
  std::string pubkey;
  std::filesystem::path bundle_path;  // the installation target
  std::shared_ptr<ports::MainThreadRunner> main_thread;
  // This installation's identifier for the rollout, asked only when a newer release is offered to
  // part of the installations. Empty: every newer release is reported whatever its rollout (the
  // maker's check does this).
  std::function<std::string()> installation_id;

  // The keys this copy asks the manifest for (platform_keys_for).
  std::vector<std::string> platform_keys() const;
};

// Gathers a check's settings: the feed addresses (none: "Updater does not have any endpoints
// set."), the running version, the starting executable path, the bundle path derived from it and
// the bundle's kind, the settings' transport (with whatever extra certificates the caller trusts),
// and the rollout identifier kept in the state folder of the program named `app_identifier`. Local
// and synchronous.
UpdateResult<UpdateChecker> prepare_update_checker(
    const UpdaterSettings& settings, const base::Version& current_version,
    std::shared_ptr<ports::MainThreadRunner> main_thread, const std::string& app_identifier);

}  // namespace plomira::update
