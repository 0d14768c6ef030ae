/*
 * Parses semantic version texts and ranks them. parse_semver cuts the build metadata at the first
 * "+", then the pre-release at the first "-" of what remains. It reads the three dotted numbers
 * through parse_number and both identifier lists through parse_identifiers, reporting the first
 * fault as text. compare_versions ranks by the three numbers, then by whether a pre-release is
 * present, then identifier by identifier through compare_lists. Unlike SemVer precedence, it also
 * ranks build metadata, after everything else.
 */
#include "base/semver.hpp"

#include <algorithm>
#include <charconv>

#include "base/ascii.hpp"

namespace plomira::base {
namespace {

bool is_identifier_char(char c) { return is_ascii_digit(c) || is_ascii_alpha(c) || c == '-'; }

bool all_digits(std::string_view s) { return std::ranges::all_of(s, is_ascii_digit); }

// Example: "01" is refused for its leading zero, while a digit string too large for 64 bits
// reaches from_chars and fails there with a range error.
std::expected<std::uint64_t, std::string> parse_number(std::string_view text,
                                                       std::string_view what) {
  if (text.empty()) return std::unexpected("empty " + std::string(what) + " version number");
  if (!all_digits(text)) {
    return std::unexpected("invalid character in " + std::string(what) + " version number");
  }
  if (text.size() > 1 && text.front() == '0') {
    return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return std::unexpected("value of " + std::string(what) + " version number exceeds u64::MAX");
  }
  return value;
}

// Always gives at least one part: "" gives one empty part and "1..2" gives an empty middle part,
// which the callers refuse.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view text,
                                                                       bool pre_release) {
  const std::string_view what = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> identifiers;
  for (auto part : split_dots(text)) {
    if (part.empty()) return std::unexpected("empty identifier segment in " + std::string(what));
    if (!std::ranges::all_of(part, is_identifier_char)) {
      return std::unexpected("unexpected character in " + std::string(what) + " identifier");
    }
    // Leading zeros are refused only in numeric pre-release identifiers; build metadata keeps them
    // and ranks by them.
    if (pre_release && part.size() > 1 && part.front() == '0' && all_digits(part)) {
      return std::unexpected("invalid leading zero in pre-release identifier");
    }
    identifiers.emplace_back(part);
  }
  return identifiers;
}

// Digit strings of any length compared by numeric value.
int compare_numeric(std::string_view a, std::string_view b) {
  // Compares without converting to a number, so digit strings of any length work. After zeros are
  // stripped, the longer string is larger, and equal lengths compare by character: "007" equals
  // "7", and "10" beats "9".
  auto strip = [](std::string_view s) {
    auto first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
  };
  a = strip(a);
  b = strip(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int sign(int v) { return (v > 0) - (v < 0); }

// One identifier of either list: numeric ones below alphanumeric ones.
int compare_identifier(std::string_view a, std::string_view b, bool build) {
  const bool a_num = all_digits(a), b_num = all_digits(b);
  if (a_num && b_num) {
    if (int c = compare_numeric(a, b); c != 0) return c;
    // Equal values: only build metadata can differ in leading zeros; more digits rank higher.
    if (build && a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
  }
  if (a_num != b_num) return a_num ? -1 : 1;
  // Other pairs compare by byte, so "RC" ranks below "rc" and "rc10" below "rc9".
  return sign(a.compare(b));
}

int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b,
                  bool build) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (int c = compare_identifier(a[i], b[i], build); c != 0) return c;
  }
  // When one list is a prefix of the other, the longer ranks higher: "alpha" is below "alpha.1".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int compare_number(std::uint64_t a, std::uint64_t b) { return (a > b) - (a < b); }

}  // namespace

std::string Version::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  auto join = [&text](char lead, const std::vector<std::string>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      text += i == 0 ? lead : '.';
      text += list[i];
    }
  };
  join('-', pre);
  join('+', build);
  return text;
}

std::expected<Version, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return std::unexpected("empty string, expected a semver version");
  std::string_view core = text, pre, build;
  bool has_pre = false, has_build = false;
  // The build part is cut first, so a hyphen inside it is not taken for a pre-release start:
  // "1.0.0+b-1" has no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  auto numbers = split_dots(core);
  static constexpr std::string_view names[] = {"major", "minor", "patch"};
  // split_dots gives at least one part, so the name index is 1 or 2: "1" reports the minor number
  // as missing.
  if (numbers.size() < 3) {
    return std::unexpected("unexpected end of input while parsing " +
                           std::string(names[numbers.size()]) + " version number");
  }
  if (numbers.size() > 3) return std::unexpected("unexpected character '.' after patch version");
  Version version;
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = parse_number(numbers[i], names[i]);
    if (!value) return std::unexpected(value.error());
    *fields[i] = *value;
  }
  if (has_pre) {
    auto list = parse_identifiers(pre, true);
    if (!list) return std::unexpected(list.error());
    version.pre = std::move(*list);
  }
  if (has_build) {
    auto list = parse_identifiers(build, false);
    if (!list) return std::unexpected(list.error());
    version.build = std::move(*list);
  }
  return version;
}

std::expected<Version, std::string> parse_release_version(std::string_view text) {
  // Any number of leading "v" characters are dropped ("v1.2.3", "vv1.2.3"). A text of only "v"
  // becomes empty and is refused as such.
  auto first = text.find_first_not_of('v');
  return parse_semver(first == std::string_view::npos ? std::string_view{} : text.substr(first));
}

int compare_versions(const Version& a, const Version& b) {
  if (int c = compare_number(a.major, b.major); c != 0) return c;
  if (int c = compare_number(a.minor, b.minor); c != 0) return c;
  if (int c = compare_number(a.patch, b.patch); c != 0) return c;
  // A version without pre-release identifiers ranks above the same version with some.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int c = compare_lists(a.pre, b.pre, false); c != 0) return c;
  // Build lists are compared the same way, so "1.0.0" ranks below "1.0.0+1", and "1.0.0+01" above
  // "1.0.0+1".
  return compare_lists(a.build, b.build, true);
}

// The test is strictly greater, so an equal version is not newer; build metadata alone can make a
// release newer.
bool is_newer_version(const Version& release, const Version& current) {
  return compare_versions(release, current) > 0;
}

}  // namespace plomira::base
