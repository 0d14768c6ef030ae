// plomira-release manifest: writes the release manifest the update feed serves, after checking
// every field with the program's own readers: a manifest a client would refuse is never written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <expected>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/semver.hpp"
#include "command.hpp"
#include "manifest_checks.hpp"
#include "rollout_value.hpp"
#include "update/minisign.hpp"

namespace plomira::release_tool {
namespace {

// Shown after an unexpected argument and handed to register_command, so the usage line and the
// registration stay the same text.
constexpr std::string_view kUsage =
    "(--bundle APP | --version V) [--notes TEXT] [--pub-date RFC3339|now] [--pubkey PUBFILE] "
    "(--url URL --sig SIGFILE | --platform KEY URL SIGFILE...) [--rollout PERCENT] [-o OUT]";

// One archive to check: its URL and the signature file whose contents the manifest carries.
struct Archive {
  std::string field;  // where it goes in the manifest, for the refusals
  std::string url, sig_file;
};

// The file's whole contents as raw bytes, or nothing when it cannot be opened; used for signature
// files, the public key and the archives they sign.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The manifest carries the signature file's whole text, base64-encoded.
std::string base64_of(std::string_view bytes) {
  return base::encode_base64(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The current time in UTC at whole seconds with a "Z" offset, twenty characters, well inside the
// 32-byte buffer.
std::string now_rfc3339() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Prints one "error:" line on standard error and gives the command's exit status 1.
int fail(const std::string& text) {
  std::fprintf(stderr, "error: %s\n", text.c_str());
  return 1;
}

// One line naming the field and what is wrong with it.
int refuse(std::string_view field, const std::string& reason) {
  return fail(std::string(field) + ": " + reason);
}

// The release's version: the one the bundle states, which the program compares with the feed's
// before it installs anything, or the one given; both must agree.
std::expected<std::string, std::string> release_version(const std::optional<std::string>& given,
                                                        const std::optional<std::string>& bundle) {
  // Without a bundle the given version is used as is; run_manifest has already refused the case
  // with neither.
  if (!bundle) return *given;
  auto stated = read_bundle_version(*bundle);
  // The bundle's own reason passes through unchanged.
  if (!stated) return stated;
  if (given) {
    // The two are compared as parsed versions, not as text, so spellings the parser reads alike
    // agree; one that fails to parse counts as a difference.
    auto a = base::parse_release_version(*given);
    auto b = base::parse_release_version(*stated);
    if (!a || !b || *a != *b)
      return std::unexpected(*given + " differs from " + *stated + ", which " + *bundle +
                             " states");
  }
  // The bundle's spelling is the one written.
  return stated;
}

// The signature's text as the manifest will carry it, after checking it reads as a minisign
// signature and, with a public key, that it verifies its archive (SIGFILE less ".minisig").
std::expected<std::string, std::string> signature_text(const std::string& sig_file,
                                                       const std::optional<std::string>& pubkey) {
  auto file = read_file(sig_file);
  if (!file) return std::unexpected("cannot read " + sig_file);
  // Encoded before the format check because check_signature_format reads the same base64 text the
  // manifest will carry.
  std::string text = base64_of(*file);
  if (auto refusal = check_signature_format(text))
    return std::unexpected(sig_file + " is " + *refusal);
  // Without a public key only the format is checked.
  if (!pubkey) return text;
  constexpr std::string_view suffix = ".minisig";
  if (!sig_file.ends_with(suffix))
    return std::unexpected("cannot tell which archive " + sig_file + " signs (name it ARCHIVE" +
                           std::string(suffix) + ")");
  // For example "app.tar.gz.minisig" names the archive "app.tar.gz".
  const std::string archive = sig_file.substr(0, sig_file.size() - suffix.size());
  auto data = read_file(archive);
  if (!data) return std::unexpected("cannot read the archive " + archive);
  auto verified = update::verify_update_signature(
      std::span(reinterpret_cast<const std::uint8_t*>(data->data()), data->size()), text, *pubkey);
  if (!verified)
    return std::unexpected(sig_file + " does not verify " + archive + " (" + verified.error().text +
                           ")");
  return text;
}

// Parses the options, checks every field, then writes the manifest to standard output or to -o's
// file; returns 0, or 1 after printing the first refusal.
int run_manifest(std::span<const std::string_view> args) {
  std::optional<std::string> version, bundle, notes, pub_date, url, sig_file, pubkey_file, out_path,
      rollout;
  std::vector<std::pair<std::string, Archive>> platforms;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // True when n more arguments follow; an option missing its values fails every test and ends at
    // the unexpected-argument error.
    auto value = [&](std::size_t n = 1) -> bool { return i + n < args.size(); };
    const std::string_view arg = args[i];
    if (arg == "--version" && value())
      version = args[++i];
    else if (arg == "--bundle" && value())
      bundle = args[++i];
    else if (arg == "--notes" && value())
      notes = args[++i];
    else if (arg == "--pub-date" && value())
      pub_date = args[++i];
    else if (arg == "--url" && value())
      url = args[++i];
    else if (arg == "--sig" && value())
      sig_file = args[++i];
    else if (arg == "--pubkey" && value())
      pubkey_file = args[++i];
    else if (arg == "--rollout" && value())
      rollout = args[++i];
    else if (arg == "-o" && value())
      out_path = args[++i];
    else if (arg == "--platform" && value(3)) {
      const std::string key(args[i + 1]);
      platforms.push_back(
          {key, {"platforms." + key, std::string(args[i + 2]), std::string(args[i + 3])}});
      // Together with the loop's ++i this moves past the option and its three values.
      i += 3;
    } else {
      return fail("unexpected argument: " + std::string(arg) +
                  "\nusage: plomira-release manifest " + std::string(kUsage));
    }
  }
  if (!version && !bundle) return fail("give --bundle (or --version)");
  // Either --url or --sig alone selects the single-archive form; the next two checks demand it be
  // complete and not mixed with --platform.
  const bool flat = url || sig_file;
  // True both when --platform is mixed with --url or --sig and when neither form is given.
  if (flat == !platforms.empty())
    return fail("give either --url and --sig, or one or more --platform");
  if (flat && !(url && sig_file)) return fail("--url and --sig go together");

  // Everything is checked before anything is written.
  auto release = release_version(version, bundle);
  if (!release) return refuse("version", release.error());
  if (auto refusal = check_version(*release)) return refuse("version", *refusal);
  if (pub_date) {
    if (auto refusal = check_pub_date(*pub_date)) return refuse("pub_date", *refusal);
  }
  std::optional<unsigned> percent;
  if (rollout) {
    auto parsed = parse_rollout(*rollout);
    if (!parsed) return refuse("rollout", parsed.error());
    percent = *parsed;
  }
  std::optional<std::string> pubkey;
  if (pubkey_file) {
    auto key = read_file(*pubkey_file);
    if (!key) return fail("cannot read " + *pubkey_file);
    // The key file is carried in the same whole-file base64 form as the signatures, the form
    // verify_update_signature is handed.
    pubkey = base64_of(*key);
  }
  std::vector<Archive> archives;
  // An empty field makes the refusals name the bare "url" and "signature" members.
  if (flat) archives.push_back({"", *url, *sig_file});
  for (const auto& [key, archive] : platforms) {
    if (auto refusal = check_platform_key(key)) return refuse("platforms", *refusal);
    // Counted over all platforms, so a key given twice is refused when its first occurrence is
    // reached.
    if (std::ranges::count(platforms, key, &std::pair<std::string, Archive>::first) > 1)
      return refuse("platforms", "\"" + key + "\" is given twice");
    archives.push_back(archive);
  }
  std::vector<std::string> signatures;
  for (const auto& archive : archives) {
    // For a platform entry this gives "platforms.KEY." before "url" or "signature".
    const std::string prefix = archive.field.empty() ? "" : archive.field + ".";
    if (auto refusal = check_archive_url(archive.url)) return refuse(prefix + "url", *refusal);
    auto signature = signature_text(archive.sig_file, pubkey);
    if (!signature) return refuse(prefix + "signature", signature.error());
    // A package key's file is the program's package of that release, beside its signature.
    if (const auto key = archive.field.substr(archive.field.find('.') + 1);
        !archive.field.empty() && is_package_key(key)) {
      if (!archive.sig_file.ends_with(".minisig"))
        return refuse(prefix + "url", "cannot tell which package " + archive.sig_file +
                                          " signs (name it PACKAGE.minisig)");
      // 8 is the length of ".minisig"; "pkg.deb.minisig" gives "pkg.deb".
      const auto file = archive.sig_file.substr(0, archive.sig_file.size() - 8);
      if (auto refusal = check_package_file(file, key, *release))
        return refuse(prefix + "url", *refusal);
    }
    // Signatures stay in the order of archives, and the two forms never mix, so signatures[n]
    // belongs to platforms[n] below.
    signatures.push_back(std::move(*signature));
  }

  // ordered_json keeps insertion order, so members appear as version, notes, pub_date, url and
  // signature or platforms, then rollout.
  nlohmann::ordered_json manifest;
  manifest["version"] = *release;
  if (notes) manifest["notes"] = *notes;
  // "now" is turned into a time only here, after every check has passed.
  if (pub_date) manifest["pub_date"] = *pub_date == "now" ? now_rfc3339() : *pub_date;
  if (flat) {
    manifest["url"] = *url;
    manifest["signature"] = signatures.front();
  } else {
    auto& map = manifest["platforms"] = nlohmann::ordered_json::object();
    for (std::size_t n = 0; n < platforms.size(); ++n)
      map[platforms[n].first] = {{"url", platforms[n].second.url}, {"signature", signatures[n]}};
  }
  if (percent) manifest["rollout"] = *percent;

  const std::string text = manifest.dump(2) + "\n";
  if (!out_path) {
    std::cout << text;
    return 0;
  }
  // The output file is opened and truncated only after every check, so a refusal never touches it.
  std::ofstream out(*out_path, std::ios::binary | std::ios::trunc);
  if (!(out << text)) return fail("cannot write " + *out_path);
  return 0;
}

// Registers the command as this file's statics are initialized.
const bool registered = register_command("manifest", kUsage, run_manifest);

}  // namespace
}  // namespace plomira::release_tool
