/*
 * Tells how an installed copy came to be by looking for a marker file in Contents/Resources, reads
 * the package name it holds, and turns a kind word into the manifest's platform keys.
 * read_package_marker and bundle_kind_word both test for the marker with symlink_status, so a
 * dangling link counts as present, while a status that cannot be determined counts as no marker.
 */
#include "update/bundle_kind.hpp"

#include <algorithm>
#include <fstream>

namespace plomira::update {
namespace {

// A marker holds a package name and a line break; anything longer is no marker.
constexpr std::size_t kMaxMarkerSize = 256;

// ASCII only: upper-case or accented letters never pass.
bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::filesystem::path package_marker_path(const std::filesystem::path& bundle) {
  return bundle / "Contents" / "Resources" / std::string(kPackageMarkerName);
}

bool is_debian_package_name(std::string_view name) {
  // E.g. "plomira" passes, while "-x" (bad first character) and "a" (too short) fail.
  return name.size() >= 2 && is_lower_alnum(name.front()) && std::ranges::all_of(name, [](char c) {
           return is_lower_alnum(c) || c == '+' || c == '-' || c == '.';
         });
}

UpdateResult<std::optional<std::string>> read_package_marker(const std::filesystem::path& bundle) {
  const auto path = package_marker_path(bundle);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
    return std::optional<std::string>();
  std::ifstream in(path, std::ios::binary);
  // One byte more than the limit is read, so a longer file leaves 257 bytes here and is refused
  // below instead of being cut silently.
  std::string text(kMaxMarkerSize + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Reaching end of file sets failbit and eofbit, not badbit, so a short marker reads normally; a
  // file that cannot be opened reads nothing and fails the name check.
  if (in.bad()) return update_error(UpdateError::Kind::config, path.string() + " cannot be read");
  text.resize(static_cast<std::size_t>(in.gcount()));
  // Only one line break is dropped: "plomira\n\n" keeps a '\n' and fails the name check.
  if (text.ends_with('\n')) text.pop_back();
  if (text.size() > kMaxMarkerSize || !is_debian_package_name(text))
    return update_error(UpdateError::Kind::config, path.string() + " names no package");
  return std::optional(std::move(text));
}

std::string bundle_kind_word(const std::filesystem::path& bundle) {
  std::error_code error;
  return std::filesystem::exists(
             std::filesystem::symlink_status(package_marker_path(bundle), error))
             ? std::string(kPackageKindWord)
             : std::string(kBundleKindWord);
}

std::vector<std::string> platform_keys_for(std::string_view os, std::string_view arch,
                                           std::string_view kind) {
  const std::string platform = std::string(os) + "-" + std::string(arch);
  // E.g. linux, x86_64, "deb" gives {"linux-x86_64-deb"}; "app" gives {"linux-x86_64-app",
  // "linux-x86_64"}.
  if (kind == kPackageKindWord) return {platform + "-" + std::string(kind)};
  return {platform + "-" + std::string(kind), platform};
}

}  // namespace plomira::update
