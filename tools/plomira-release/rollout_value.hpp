#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace plomira::release_tool {

// The rollout percentage a maker typed: a whole number from 0 to 100, digits only ("25", not
// "25%", "2.5" or "+25"), or the reason it is refused.
std::expected<unsigned, std::string> parse_rollout(std::string_view text);

}  // namespace plomira::release_tool
