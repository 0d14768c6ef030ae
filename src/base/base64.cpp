#include "base/base64.hpp"

#include <sodium.h>

#include <cstdio>
#include <optional>

namespace plomira::base {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool is_symbol(char c) { return kAlphabet.find(c) != std::string_view::npos; }

void init_sodium() {
  // sodium_init is safe to call from several threads and more than once; it picks the fastest
  // implementations for this processor.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}

// The first byte that is neither a symbol of the alphabet nor trailing "=" padding. Checked before
// the text reaches libsodium, whose decoder (1.0.18) takes every byte from 0x80 up for "/".
std::optional<std::string> symbol_fault(std::string_view text) {
  const auto padding = text.find('=');
  const auto symbols_end = padding == std::string_view::npos ? text.size() : padding;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool fits = i < symbols_end ? is_symbol(c) : c == '=';
    if (!fits) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(c));
      return "Invalid base64 symbol " + std::string(hex) + " at offset " + std::to_string(i);
    }
  }
  return std::nullopt;
}

// libsodium only says yes or no; this names the fault of a text made of valid symbols for the
// error text. It is consulted only after the decoder has refused the text.
std::string describe_fault(std::string_view text) {
  const auto padding = text.find('=');
  const auto symbols_end = padding == std::string_view::npos ? text.size() : padding;
  if (text.size() % 4 != 0) return "Invalid base64 length " + std::to_string(text.size());
  if (symbols_end % 4 < 2) return "Invalid base64 padding";
  // Two or three symbols in the last group carry one or two bytes; the bits left over must be 0.
  const auto last = static_cast<unsigned>(kAlphabet.find(text[symbols_end - 1]));
  const unsigned unused_mask = symbols_end % 4 == 2 ? 0x0F : 0x03;
  if ((last & unused_mask) != 0) {
    return "Invalid last base64 symbol '" + std::string(1, text[symbols_end - 1]) + "' at offset " +
           std::to_string(symbols_end - 1);
  }
  return "Invalid base64 text";
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  if (auto fault = symbol_fault(text)) return std::unexpected(std::move(*fault));
  init_sodium();
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // No characters to ignore and no end pointer: the whole text must be one canonical encoding.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::unexpected(describe_fault(text));
  }
  bytes.resize(length);
  return bytes;
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
  init_sodium();
  const auto size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(size, '\0');
  sodium_bin2base64(text.data(), size, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(size - 1);  // the terminating NUL
  return text;
}

}  // namespace plomira::base
