#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace plomira::base {

// A Semantic Versioning 2.0.0 version: three numbers, optional pre-release identifiers, optional
// build identifiers. Printed without any leading "v".
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, empty when there are none
  std::vector<std::string> build;  // build identifiers, empty when there are none

  std::string to_string() const;
  bool operator==(const Version&) const = default;
};

// Strict parse of a version text: no "v", no surrounding blanks. The error is the parser's own
// description.
std::expected<Version, std::string> parse_semver(std::string_view text);

// The manifest's version text: every leading lower-case "v" is dropped first ("V" is not).
std::expected<Version, std::string> parse_release_version(std::string_view text);

// Total order: precedence as Semantic Versioning defines it, then build metadata breaks the tie
// (none lowest; numeric identifiers by value, the longer digit string above an equal value, and
// below alphanumeric ones; alphanumeric ones in ASCII order; a longer list above its prefix).
// Negative, zero or positive like a three-way comparison.
int compare_versions(const Version& a, const Version& b);

// True exactly when `release` ranks above `current`.
bool is_newer_version(const Version& release, const Version& current);

}  // namespace plomira::base
