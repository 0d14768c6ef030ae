#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update/update_error.hpp"

namespace plomira::update {

// The name of the Debian package `plomira-release deb` makes.
inline constexpr std::string_view kDebianPackageName = "plomira-planner";

// What a Debian package says it is, from its control file.
struct PackageFields {
  std::string package;
  std::string architecture;
  std::string version;
  bool operator==(const PackageFields&) const = default;
};

// The fields from what dpkg-deb printed for them: three lines, Package, Architecture and Version;
// nothing for any other text.
std::optional<PackageFields> parse_package_fields(std::string_view text);

// Reads the fields of the package file at `file` with dpkg-deb. A file dpkg-deb cannot read as a
// package is refused (kind `archive`): "… is no Debian package".
UpdateResult<PackageFields> read_package_fields(const std::filesystem::path& file);

// Why `found` is not the package `expected` describes (the first field that differs, both values
// quoted), or nothing when it is.
std::optional<std::string> package_fields_mismatch(const PackageFields& found,
                                                   const PackageFields& expected);

// Debian's word for the processor a feed's architecture word names ("x86_64" is "amd64",
// "aarch64" is "arm64"); nothing for another word.
std::optional<std::string_view> debian_architecture_for(std::string_view architecture_word);

}  // namespace plomira::update
