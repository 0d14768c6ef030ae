/*
 * Parses a typed rollout percentage into an unsigned value no greater than update::kFullRollout.
 */
#include "rollout_value.hpp"

#include <charconv>

#include "update/rollout_bucket.hpp"

namespace plomira::release_tool {

std::expected<unsigned, std::string> parse_rollout(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no sign or leading space, and the end test refuses trailing text such as "%".
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value > update::kFullRollout) {
    return std::unexpected("\"" + std::string(text) +
                           "\" is not a percentage (a whole number from 0 to 100)");
  }
  return value;
}

}  // namespace plomira::release_tool
