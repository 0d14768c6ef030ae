#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace plomira::update {

// The length a "Content-Length" value announces: an unsigned 64-bit decimal number with at most
// one leading "+" and nothing else. Anything else (a sign, a suffix, a list, an overflow) leaves
// the length unknown.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace plomira::update
