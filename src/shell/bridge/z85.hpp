#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plomira::shell {

// Z85 (ZeroMQ RFC 32): four bytes become five printable characters. The input length must be a
// multiple of 4; encode returns nothing otherwise.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// The inverse; nothing when the length is not a multiple of 5, a character is outside the
// alphabet, or a group overflows 32 bits.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace plomira::shell
