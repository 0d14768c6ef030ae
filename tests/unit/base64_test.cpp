#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plomira::base {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Base64, DecodesCanonicalText) {
  struct Case {
    std::string_view text, bytes;
  };
  for (const auto& [text, bytes] :
       {Case{"", ""}, Case{"Zg==", "f"}, Case{"Zm8=", "fo"}, Case{"Zm9v", "foo"},
        Case{"Zm9vYg==", "foob"}, Case{"+/+/", "\xfb\xff\xbf"}}) {
    auto decoded = decode_base64(text);
    ASSERT_TRUE(decoded) << text << ": " << decoded.error();
    EXPECT_EQ(as_text(*decoded), bytes) << text;
  }
}

TEST(Base64, RefusesEveryOtherSpellingWithItsFault) {
  struct Case {
    std::string_view text, error;
  };
  const Case cases[] = {
      {"Zm9v!", "Invalid base64 symbol 0x21 at offset 4"},
      {"Zm 9v", "Invalid base64 symbol 0x20 at offset 2"},
      {"Zm9v\n", "Invalid base64 symbol 0x0A at offset 4"},
      {"Zm-_", "Invalid base64 symbol 0x2D at offset 2"},  // the URL-safe alphabet
      // libsodium's own decoder would read every byte from 0x80 up as "/".
      {"A\xCD\xCD"
       "A",
       "Invalid base64 symbol 0xCD at offset 1"},
      {"Zm9\xFF", "Invalid base64 symbol 0xFF at offset 3"},
      {"Zm9\x80", "Invalid base64 symbol 0x80 at offset 3"},
      {std::string_view("Zm\0v", 4), "Invalid base64 symbol 0x00 at offset 2"},
      {"Zg==Zg==", "Invalid base64 symbol 0x5A at offset 4"},  // data after the padding
      {"Zm9", "Invalid base64 length 3"},                      // padding left out
      {"Zg=", "Invalid base64 length 3"},                      // padding cut short
      {"Zg===", "Invalid base64 length 5"},
      {"Zm9v====", "Invalid base64 padding"},
      {"Z===", "Invalid base64 padding"},
      {"Zh==", "Invalid last base64 symbol 'h' at offset 1"},  // unused bits set
      {"Zm9=", "Invalid last base64 symbol '9' at offset 2"},
  };
  for (const auto& [text, error] : cases) {
    auto decoded = decode_base64(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error(), error) << text;
  }
}

// Over every short text of a few telling symbols: what is accepted re-encodes to itself (one
// spelling per byte string), and what is refused gets a specific description.
TEST(Base64, AcceptsOnlyTheCanonicalSpelling) {
  constexpr std::string_view symbols = "AQR/=\xCD";  // 0xCD: outside the alphabet, above 0x7F
  int accepted = 0;
  for (std::size_t length = 0; length <= 7; ++length) {
    std::vector<std::size_t> digits(length, 0);
    while (true) {
      std::string text;
      for (auto d : digits) text += symbols[d];
      if (auto decoded = decode_base64(text)) {
        ++accepted;
        EXPECT_EQ(encode_base64(*decoded), text);
      } else {
        EXPECT_NE(decoded.error(), "Invalid base64 text") << text;
      }
      std::size_t i = 0;
      while (i < length && ++digits[i] == symbols.size()) digits[i++] = 0;
      if (i == length) break;
    }
  }
  EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace plomira::base
