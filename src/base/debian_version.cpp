/*
 * Turns a parsed Version into a Debian package version text, after refusing any pre-release or
 * build identifier whose Debian spelling would rank differently. The pre-release list is checked
 * before the build list, so a version faulty in both reports its pre-release.
 */
#include "base/debian_version.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"

namespace plomira::base {
namespace {

// Empty when the identifier keeps its rank in Debian's order, else the reason.
std::string refusal(std::string_view identifier, bool in_build) {
  const std::string quoted = "\"" + std::string(identifier) + "\"";
  if (identifier.find('-') != std::string_view::npos)
    return quoted + " holds a hyphen, which a Debian version without revision cannot";
  // Example: "rc1" has digits but not only digits and is refused; "rc" and "10" pass.
  const bool digits = std::ranges::any_of(identifier, base::is_ascii_digit);
  const bool all_digits = std::ranges::all_of(identifier, base::is_ascii_digit);
  if (digits && !all_digits)
    return quoted +
           " mixes letters and digits, which Debian orders otherwise (write rc.1, not rc1)";
  // Leading zeros count only in build metadata, where the program ranks "01" above "1" while
  // Debian reads both as 1.
  if (in_build && all_digits && identifier.size() > 1 && identifier.front() == '0')
    return quoted + " has leading zeros, which Debian ignores";
  return {};
}

std::string joined(const std::vector<std::string>& identifiers) {
  std::string text;
  for (const auto& identifier : identifiers) text += (text.empty() ? "" : ".") + identifier;
  return text;
}

}  // namespace

std::expected<std::string, std::string> debian_version(const Version& version) {
  for (const auto& identifier : version.pre)
    if (auto reason = refusal(identifier, false); !reason.empty())
      return std::unexpected("pre-release " + reason);
  for (const auto& identifier : version.build)
    if (auto reason = refusal(identifier, true); !reason.empty())
      return std::unexpected("build metadata " + reason);
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  // "~" sorts below everything, even the end of the version; "+" above it.
  if (!version.pre.empty()) text += "~" + joined(version.pre);
  // Example: 0.1.5 with pre-release [beta, 1] and build [2] becomes "0.1.5~beta.1+2".
  if (!version.build.empty()) text += "+" + joined(version.build);
  return text;
}

}  // namespace plomira::base
