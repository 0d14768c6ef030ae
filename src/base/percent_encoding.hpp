#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace plomira::base {

// The byte classes that URLs and the feed request percent-encode. Bytes in a class become "%" and
// two upper-case hexadecimal digits; every other byte stays as it is.
enum class EncodeSet {
  c0_control,     // 0x00-0x1F, 0x7F and every byte above 0x7F
  fragment,       // c0_control, space, " < > `
  query,          // c0_control, space, " # < >
  special_query,  // query and '
  path,           // query and ? ` { }
  userinfo,       // path and / : ; = @ [ \ ] ^ |
  version,        // c0_control and + (the version parameter of the feed address)
};

bool in_encode_set(unsigned char byte, EncodeSet set);

std::string percent_encode(std::string_view text, EncodeSet set);

// What a "%" that is not followed by two hexadecimal digits means when decoding.
enum class StrayPercent {
  kept,     // it stays as it is, as web addresses read it
  refused,  // the whole text is refused (command names: no second way to spell one)
};

// Every "%" followed by two hexadecimal digits becomes that byte; any other "%" is as `stray`
// says. Nothing only when `stray` is `refused` and the text has such a "%".
std::optional<std::string> percent_decode(std::string_view text, StrayPercent stray);

}  // namespace plomira::base
