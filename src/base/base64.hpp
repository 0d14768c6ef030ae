#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plomira::base {

// Standard base64 (RFC 4648 alphabet, "=" padding), strict: no whitespace, no missing or extra
// padding, and the unused bits of the last symbol must be zero, so every byte string has exactly
// one accepted spelling. On failure the text says what is wrong and where.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

// The one canonical spelling of `bytes` in standard base64 with padding.
std::string encode_base64(std::span<const std::uint8_t> bytes);

}  // namespace plomira::base
