// plomira-release check: asks a feed what the program would conclude from it, with the program's
// own check code, so a maker can try a feed before publishing it. Prints what it concludes:
//   newer <version> <download-url>   (exit 0), then
//   rollout <percent>                the share of installations the release is offered to now
//   nothing                          (exit 0)
//   error: <text>                    (exit 1)
// With --verify-downloads it then fetches every archive the manifest lists and verifies it as a
// client does after its download (a package key's file must also be this program's package of the
// release, for that architecture), one line each (exit 1 when any fails):
//   verified <platform key or "url"> <download-url>
//   error: <platform key or "url"> <download-url>: <text>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/semver.hpp"
#include "command.hpp"
#include "config/build_settings.hpp"
#include "manifest_checks.hpp"
#include "update/available_release.hpp"
#include "update/download.hpp"
#include "update/http_client.hpp"
#include "update/json_document.hpp"
#include "update/release_manifest.hpp"
#include "update/temp_dir.hpp"
#include "update/update_feed.hpp"
#include "update/updater_settings.hpp"

namespace plomira::release_tool {
namespace {

using namespace plomira::update;

constexpr std::string_view kUsage =
    "FEED_URL [--current-version V] [--os W] [--arch W] [--bundle-type W] [--cacert PEM] "
    "[--header \"Name: value\"]... [--verify-downloads [--pubkey PUBFILE]]";

int usage_error(std::string_view problem) {
  std::fprintf(stderr, "plomira-release check: %.*s\nusage: plomira-release check %.*s\n",
               static_cast<int>(problem.size()), problem.data(), static_cast<int>(kUsage.size()),
               kUsage.data());
  return 2;
}

int fail(const std::string& text) {
  std::printf("error: %s\n", text.c_str());
  return 1;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

struct Options {
  std::string feed_url;
  std::string current_version{config::build_settings().version};
  std::string os{kOperatingSystemWord}, arch{kArchitectureWord}, bundle_type{kBundleKindWord};
  std::optional<std::string> cacert;
  HttpHeaders headers;
  bool verify_downloads = false;
  std::optional<std::string> pubkey_file;  // instead of the key built into this tool
};

std::optional<std::string> parse_options(std::span<const std::string_view> args, Options& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return std::string(args[++i]);
    };
    std::optional<std::string> text;
    if (arg == "--current-version" || arg == "--os" || arg == "--arch" || arg == "--bundle-type" ||
        arg == "--cacert" || arg == "--header" || arg == "--pubkey") {
      text = value();
      if (!text) return std::string(arg) + " needs a value";
    }
    if (arg == "--current-version") {
      out.current_version = *text;
    } else if (arg == "--os") {
      out.os = *text;
    } else if (arg == "--arch") {
      out.arch = *text;
    } else if (arg == "--bundle-type") {
      out.bundle_type = *text;
    } else if (arg == "--cacert") {
      out.cacert = *text;
    } else if (arg == "--pubkey") {
      out.pubkey_file = *text;
    } else if (arg == "--verify-downloads") {
      out.verify_downloads = true;
    } else if (arg == "--header") {
      auto colon = text->find(':');
      if (colon == std::string::npos) return "--header wants \"Name: value\"";
      out.headers.push_back({std::string(trim(std::string_view(*text).substr(0, colon))),
                             std::string(trim(std::string_view(*text).substr(colon + 1)))});
    } else if (arg.starts_with("--")) {
      return "unknown option " + std::string(arg);
    } else if (out.feed_url.empty()) {
      out.feed_url = arg;
    } else {
      return "more than one FEED_URL";
    }
  }
  if (out.feed_url.empty()) return "FEED_URL is missing";
  if (out.pubkey_file && !out.verify_downloads) return "--pubkey goes with --verify-downloads";
  return std::nullopt;
}

// A feed answer is a few KiB; this is far beyond any.
constexpr std::size_t kMaxFeedBody = 16 << 20;

// The manifest the feed serves now, read as a client reads it; nothing when it answers 204.
UpdateResult<std::optional<ReleaseManifest>> fetch_manifest(const UpdateChecker& checker) {
  auto client = HttpClient::create(checker.transport);
  if (!client) return std::unexpected(client.error());
  std::string body;
  bool too_big = false;
  auto head = client->get(
      {feed_request_text(checker.endpoints.front(), checker),
       with_default_header(checker.headers, "accept", "application/json")},
      [](const HttpResponseHead&) { return true; },
      [&](std::span<const char> piece) {
        too_big = body.size() + piece.size() > kMaxFeedBody;
        if (!too_big) body.append(piece.data(), piece.size());
        return !too_big;
      });
  if (!head) return std::unexpected(head.error());
  if (head->status == 204) return std::nullopt;
  if (head->status != 200)
    return update_error(UpdateError::Kind::network,
                        "the feed answered " + std::to_string(head->status));
  if (too_big) return update_error(UpdateError::Kind::network, "the feed's answer is too large");
  auto document = parse_json_document(body);
  if (!document) return update_error(UpdateError::Kind::invalid_manifest, document.error());
  auto manifest = read_release_manifest(*document);
  if (!manifest) return update_error(UpdateError::Kind::invalid_manifest, manifest.error());
  return std::optional(std::move(*manifest));
}

// The refusal of a package key's downloaded file (check_package_file), written out for dpkg-deb
// into a folder of this run's own.
Refusal check_downloaded_package(const std::vector<std::uint8_t>& bytes, std::string_view key,
                                 const std::string& version) {
  auto folder = TempDir::create("plomira_check");
  if (!folder) return folder.error().text;
  const auto file = folder->path() / "package.deb";
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return "cannot write " + file.string();
  return check_package_file(file, key, version, "the download");
}

// Downloads and verifies every archive the manifest lists with the program's own download code.
// True when all of them verify.
bool verify_downloads(const ReleaseManifest& manifest, const UpdateChecker& checker) {
  std::vector<std::pair<std::string, PlatformEntry>> archives;
  if (manifest.platforms) {
    for (const auto& [key, entry] : *manifest.platforms) archives.push_back({key, entry});
  } else if (manifest.url && manifest.signature) {
    archives.push_back({"url", {*manifest.url, *manifest.signature}});
  }
  bool all_verified = true;
  for (const auto& [name, entry] : archives) {
    AvailableRelease release;
    release.download_url = entry.url;
    release.signature = entry.signature;
    release.headers = checker.headers;
    release.transport = checker.transport;
    release.pubkey = checker.pubkey;
    auto downloaded = download_update(
        release, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
    // A package key's download must also be this program's package of the release.
    if (downloaded && is_package_key(name)) {
      if (auto refusal = check_downloaded_package(*downloaded, name, manifest.version.to_string()))
        downloaded = update_error(UpdateError::Kind::archive, *refusal);
    }
    if (downloaded) {
      std::printf("verified %s %s\n", name.c_str(), entry.url.href().c_str());
    } else {
      std::printf("error: %s %s: %s\n", name.c_str(), entry.url.href().c_str(),
                  downloaded.error().text.c_str());
      all_verified = false;
    }
  }
  return all_verified;
}

int run_check(std::span<const std::string_view> args) {
  Options options;
  if (auto problem = parse_options(args, options)) return usage_error(*problem);

  auto current = base::parse_semver(options.current_version);
  if (!current) return usage_error("--current-version: " + current.error());

  // The feed address goes through the same settings reader as the program's own, so an address
  // the program would refuse is refused here too.
  auto settings = read_updater_settings(
      {{"endpoints", {options.feed_url}}, {"pubkey", config::build_settings().pubkey}});
  if (!settings) return fail(settings.error().text);

  UpdateChecker checker;
  checker.endpoints = settings->endpoints;
  checker.current_version = *current;
  checker.headers = options.headers;
  checker.os = options.os;
  checker.arch = options.arch;
  checker.bundle_type = options.bundle_type;
  checker.transport = settings->transport;
  checker.pubkey = settings->pubkey;
  if (options.cacert) {
    std::ifstream in(*options.cacert, std::ios::binary);
    if (!in) return usage_error("--cacert: cannot read " + *options.cacert);
    checker.transport.extra_trust_pem.assign(std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>());
  }

  if (options.pubkey_file) {
    std::ifstream in(*options.pubkey_file, std::ios::binary);
    if (!in) return usage_error("--pubkey: cannot read " + *options.pubkey_file);
    const std::string key{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    checker.pubkey = base::encode_base64(
        std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
  }

  auto result = check_update_feed(checker);
  if (!result) return fail(result.error().text);
  if (!result->has_value()) {
    std::printf("nothing\n");
  } else {
    std::printf("newer %s %s\nrollout %u\n", (*result)->version.c_str(),
                (*result)->download_url.href().c_str(), (*result)->rollout);
  }
  if (!options.verify_downloads) return 0;
  std::fflush(stdout);

  auto manifest = fetch_manifest(checker);
  if (!manifest) return fail(manifest.error().text);
  if (!*manifest) return 0;  // 204: nothing is offered, nothing to fetch
  return verify_downloads(**manifest, checker) ? 0 : 1;
}

const bool registered = register_command("check", kUsage, run_check);

}  // namespace
}  // namespace plomira::release_tool
