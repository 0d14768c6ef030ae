/*
 * Percent-encodes and decodes text byte by byte. in_encode_set decides, for each byte and set,
 * whether percent_encode writes it as an escape. percent_decode reverses any escape whose hex
 * digits are of either case.
 */
#include "base/percent_encoding.hpp"

namespace plomira::base {
namespace {

bool in_any(unsigned char byte, std::string_view chars) {
  return chars.find(static_cast<char>(byte)) != std::string_view::npos;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  // Every set includes this class, which also covers DEL and all non-ASCII bytes, so UTF-8 is
  // always escaped.
  const bool c0 = byte < 0x20 || byte >= 0x7F;
  switch (set) {
    case EncodeSet::c0_control:
      return c0;
    case EncodeSet::fragment:
      return c0 || in_any(byte, " \"<>`");
    case EncodeSet::query:
      return c0 || in_any(byte, " \"#<>");
    case EncodeSet::special_query:
      return c0 || in_any(byte, " \"#<>'");
    case EncodeSet::path:
      return c0 || in_any(byte, " \"#<>?`{}");
    case EncodeSet::userinfo:
      return c0 || in_any(byte, " \"#<>?`{}/:;=@[\\]^|");
    case EncodeSet::version:
      return c0 || byte == '+';
  }
  return false;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (in_encode_set(byte, set)) {
      out += '%';
      // The high and low nibbles become upper-case digits: a space gives "%20", and "+" in the
      // version set gives "%2B".
      out += digits[byte >> 4];
      out += digits[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> percent_decode(std::string_view text, StrayPercent stray) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A decoded byte is not read again, so "%2541" gives "%41". A "%4" at the end or a "%zz" is a
    // stray percent.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else if (text[i] == '%' && stray == StrayPercent::refused) {
      return std::nullopt;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace plomira::base
