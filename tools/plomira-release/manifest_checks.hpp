#pragma once
// What the manifest command checks before it writes, with the program's own readers, so that a
// manifest it writes is one every client can read. Each check returns nothing when the value is
// fine, else the reason to print after the field's name.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plomira::release_tool {

using Refusal = std::optional<std::string>;

// A version the program reads from a manifest (leading "v"s allowed, then a semantic version).
Refusal check_version(std::string_view version);

// An RFC 3339 date-time with offset, or "now".
Refusal check_pub_date(std::string_view pub_date);

// An absolute http or https URL with a host.
Refusal check_archive_url(std::string_view url);

// The base64 text the manifest would carry for a signature file: it must read as a minisign
// signature.
Refusal check_signature_format(std::string_view signature_base64);

// A platform key some build of the program asks for: {os}-{arch} or {os}-{arch}-{kind} with the
// words the builds use.
Refusal check_platform_key(std::string_view key);

// A platform key the package's copies ask for: {os}-{arch}-deb.
bool is_package_key(std::string_view key);

// The Debian package file a package key's entry offers must be this program's package for the
// key's architecture at `release_version` (in Debian form). The refusal names the file
// `shown_as`, the file's path when empty.
Refusal check_package_file(const std::filesystem::path& file, std::string_view key,
                           std::string_view release_version, std::string_view shown_as = {});

// The version a bundle states in Contents/Info.plist ("CFBundleShortVersionString"), or the reason
// it cannot be had.
std::expected<std::string, std::string> read_bundle_version(const std::filesystem::path& bundle);

}  // namespace plomira::release_tool
