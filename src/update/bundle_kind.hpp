#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_error.hpp"

namespace plomira::update {

// How this copy of the program was installed, in the word the feed and the manifest name it by: a
// bundle of its own (scripts/install, a tarball, the demo), which the update swaps for the new
// one, or the Debian package's copy, which only the package system may change.
inline constexpr std::string_view kBundleKindWord = "app";
inline constexpr std::string_view kPackageKindWord = "deb";

// The file `plomira-release deb` puts in the bundle it packages, naming the package: the copy the
// package system installed knows by it that it is one.
inline constexpr std::string_view kPackageMarkerName = "debian-package";
std::filesystem::path package_marker_path(const std::filesystem::path& bundle);

// A Debian package name: lower-case letters, digits, '+', '-' and '.', at least two, the first a
// letter or digit.
bool is_debian_package_name(std::string_view name);

// The package the bundle's marker names; nothing when the bundle has none. A marker that cannot
// be read or names no package is refused (kind `config`).
UpdateResult<std::optional<std::string>> read_package_marker(const std::filesystem::path& bundle);

// The kind word of the bundle at `bundle`: kPackageKindWord when it carries the marker.
std::string bundle_kind_word(const std::filesystem::path& bundle);

// The platform keys a copy of this kind asks the manifest for, in order. The package's copy asks
// for "<os>-<arch>-deb" alone: a bundle archive never takes the place of a package's files. Every
// other kind asks for "<os>-<arch>-<kind>", then "<os>-<arch>".
std::vector<std::string> platform_keys_for(std::string_view os, std::string_view arch,
                                           std::string_view kind);

}  // namespace plomira::update
