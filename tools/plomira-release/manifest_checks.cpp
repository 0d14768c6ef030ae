/*
 * Checks the texts and files a release is described by: version strings, publication dates,
 * archive URLs, signature formats, platform keys, Debian package files and a bundle's stated
 * version. Each check returns std::nullopt when the input is acceptable, and otherwise a sentence
 * that quotes the input, so a caller can print refusals as they come. is_package_key builds on the
 * platform-key check, and check_package_file expects a key that already passed is_package_key.
 */
#include "manifest_checks.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "base/base64.hpp"
#include "base/debian_version.hpp"
#include "base/semver.hpp"
#include "base/url.hpp"
#include "update/bundle_kind.hpp"
#include "update/info_plist.hpp"
#include "update/minisign.hpp"
#include "update/package_fields.hpp"
#include "update/rfc3339.hpp"

namespace plomira::release_tool {
namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The words the program's builds name their platform by: the Linux builds and the macOS build.
constexpr std::array<std::string_view, 2> kOperatingSystems = {"linux", "darwin"};
// The architecture words a key may hold; check_package_file maps them to Debian's words through
// update::debian_architecture_for.
constexpr std::array<std::string_view, 2> kArchitectures = {"x86_64", "aarch64"};
constexpr std::array<std::string_view, 2> kBundleKinds = {"app", "deb"};

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::ranges::find(words, word) != words.end();
}

// Joins the words for refusal texts, for example "linux or darwin".
template <std::size_t N>
std::string listed(const std::array<std::string_view, N>& words) {
  std::string text;
  for (auto word : words) text += (text.empty() ? "" : " or ") + std::string(word);
  return text;
}

// A well-formed public key of nobody: checking a signature against it runs every format check on
// the signature and then fails only on the key id or the signature itself.
std::string format_check_key() {
  std::vector<std::uint8_t> key_line(42, 0);
  key_line[0] = 'E';
  key_line[1] = 'd';
  // The key is a comment line and a key line, and the whole text is base64-encoded again, the form
  // verify_update_signature takes its key in.
  const std::string file =
      "untrusted comment: format check\n" + base::encode_base64(key_line) + "\n";
  return base::encode_base64(
      std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
}

}  // namespace

// Uses the program's own release-version parser, so what passes here is what clients can read.
Refusal check_version(std::string_view version) {
  auto parsed = base::parse_release_version(version);
  if (!parsed)
    return quoted(version) + " is not a version the program can read (" + parsed.error() + ")";
  return std::nullopt;
}

Refusal check_pub_date(std::string_view pub_date) {
  // "now" is accepted as it stands; anything else must be a full RFC 3339 date-time with an
  // offset.
  if (pub_date == "now") return std::nullopt;
  auto checked = update::check_rfc3339_date_time(pub_date);
  if (!checked)
    return quoted(pub_date) + " is not an RFC 3339 date-time with offset (" + checked.error() + ")";
  return std::nullopt;
}

// Only absolute http or https URLs pass; maker() in the deb command also uses this for the
// homepage.
Refusal check_archive_url(std::string_view url) {
  auto parsed = base::Url::parse(url);
  if (!parsed) return quoted(url) + " is not an absolute URL (" + parsed.error() + ")";
  if (parsed->scheme() != "http" && parsed->scheme() != "https")
    return quoted(url) + " is not an http or https URL";
  return std::nullopt;
}

Refusal check_signature_format(std::string_view signature_base64) {
  static const std::string key = format_check_key();
  // The message is empty, so only the signature text's own parsing decides the outcome. Any error
  // other than the two below means the signature could not even be read.
  auto checked = update::verify_update_signature({}, signature_base64, key);
  if (checked || checked.error().text == update::kSignatureFromDifferentKey ||
      checked.error().text == update::kSignatureVerificationFailed)
    return std::nullopt;
  return "not a minisign signature (" + checked.error().text + ")";
}

Refusal check_platform_key(std::string_view key) {
  std::vector<std::string_view> words;
  // Splits on every '-': "linux-x86_64-deb" gives linux, x86_64 and deb. When no dash is left,
  // dash - start reaches past the end and the last word runs to the end. An empty key gives one
  // empty word and is refused.
  for (std::size_t start = 0;;) {
    const auto dash = key.find('-', start);
    words.push_back(key.substr(start, dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  const bool known = (words.size() == 2 || words.size() == 3) &&
                     is_one_of(words[0], kOperatingSystems) &&
                     is_one_of(words[1], kArchitectures) &&
                     (words.size() == 2 || is_one_of(words[2], kBundleKinds));
  if (known) return std::nullopt;
  return quoted(key) + " is no key a client asks for ({os}-{arch} or {os}-{arch}-{kind}, os " +
         listed(kOperatingSystems) + ", arch " + listed(kArchitectures) + ", kind " +
         listed(kBundleKinds) + ")";
}

// A key of three known words whose last word is update::kPackageKindWord.
bool is_package_key(std::string_view key) {
  return !check_platform_key(key) && key.ends_with("-" + std::string(update::kPackageKindWord));
}

Refusal check_package_file(const std::filesystem::path& file, std::string_view key,
                           std::string_view release_version, std::string_view shown_as) {
  const std::string shown = shown_as.empty() ? file.string() : std::string(shown_as);
  // The key's words were checked: {os}-{arch}-deb.
  const auto first = key.find('-');
  // The middle word lies between the first and last dash: in "linux-aarch64-deb" first is 5 and
  // rfind gives 13, so substr(6, 7) is "aarch64". This relies on the key having exactly three
  // words.
  const auto arch_word = key.substr(first + 1, key.rfind('-') - first - 1);
  const auto architecture = update::debian_architecture_for(arch_word);
  const auto version = base::parse_release_version(release_version);
  if (!architecture || !version) return quoted(key) + " names no package of this program";
  const auto debian = base::debian_version(*version);
  if (!debian) return "version " + std::string(release_version) + ": " + debian.error();
  // An archive-kind error means the file is not a readable Debian package; any other error's text
  // is passed on as it is.
  auto fields = update::read_package_fields(file);
  if (!fields)
    return fields.error().kind == update::UpdateError::Kind::archive
               ? shown + " is no Debian package"
               : fields.error().text;
  // The package name, the Debian architecture and the Debian version made from the release version
  // must all match the package's own fields.
  const update::PackageFields expected{std::string(update::kDebianPackageName),
                                       std::string(*architecture), *debian};
  if (auto mismatch = update::package_fields_mismatch(*fields, expected))
    return shown + " is not " + expected.package + " " + expected.version + " for " +
           expected.architecture + ": " + *mismatch;
  return std::nullopt;
}

// Returns the CFBundleShortVersionString exactly as written; it is not parsed here.
std::expected<std::string, std::string> read_bundle_version(const std::filesystem::path& bundle) {
  const auto path = bundle / "Contents" / "Info.plist";
  const auto info = update::read_info_plist(path);
  if (!info) return std::unexpected("cannot read " + path.string());
  if (!info->short_version)
    return std::unexpected(path.string() + " states no CFBundleShortVersionString");
  return *info->short_version;
}

}  // namespace plomira::release_tool
