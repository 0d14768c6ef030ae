#pragma once
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/semver.hpp"
#include "base/url.hpp"
#include "update/json_document.hpp"
#include "update/rollout_bucket.hpp"

namespace plomira::update {

// One archive of a release: where to fetch it and the base64 text of its minisign signature.
struct PlatformEntry {
  base::Url url;
  std::string signature;
};

// The update server's answer to the feed request. Either the map shape (`platforms` present) or
// the flat shape (`url` and `signature` at the top).
struct ReleaseManifest {
  base::Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // an RFC 3339 date-time with offset, as written
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<base::Url> url;
  std::optional<std::string> signature;
  // The percentage of installations offered the release now: "rollout", an integer from 0 to 100
  // (absent or null: all of them).
  unsigned rollout = kFullRollout;
};

// Reads a manifest. Members are exact and case-sensitive, unknown ones are ignored, null counts
// as absent except for "version" ("name" is its other spelling). A listed member that appears
// twice in the document makes it invalid, as does a "rollout" other than an integer from 0 to 100:
// a slip in the share must not offer a release to everyone. The error is the text to report.
std::expected<ReleaseManifest, std::string> read_release_manifest(const JsonDocument& document);
// The same, for a value whose text is not at hand (repeated members can no longer be seen).
std::expected<ReleaseManifest, std::string> read_release_manifest(const nlohmann::json& value);

// The archive for this platform: the flat shape's one archive, or the entry of the first key in
// `platform_keys` that the map shape has.
std::expected<PlatformEntry, std::string> select_release_archive(
    const ReleaseManifest& manifest, std::span<const std::string> platform_keys);

}  // namespace plomira::update
