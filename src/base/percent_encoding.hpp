#pragma once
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

// Every "%" followed by two hexadecimal digits becomes that byte; anything else stays.
std::string percent_decode(std::string_view text);

}  // namespace plomira::base
