/*
 * Tests z85_encode and z85_decode against fixed vectors in both directions and checks that they
 * refuse input that breaks Z85's rules. It also checks that draw_bridge_key yields a 20-character
 * Z85 key that decodes to 16 bytes and changes with each draw.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/bridge/bridge_key.hpp"
#include "shell/bridge/z85.hpp"

using plomira::shell::z85_decode;
using plomira::shell::z85_encode;

TEST(Z85, EncodesAndDecodesTheReferenceVectors) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* text;
  };
  const Case cases[] = {
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},  // the reference example
      {{}, ""},
      {{0, 0, 0, 0}, "00000"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
      {{0x8E, 0x0B, 0xDD, 0x69, 0x76, 0x28, 0xB9, 0x1D, 0x8F, 0x24, 0x55,
        0x87, 0xEE, 0x95, 0xC5, 0xB0, 0x4D, 0x48, 0x96, 0x3F, 0x79, 0x25,
        0x98, 0x77, 0xB4, 0x9C, 0xD9, 0x06, 0x3A, 0xEA, 0xD3, 0xB7},
       "JTKVSB%%)wK0E.X)V>+}o?pNmC{O&4W4b!Ni{Lh6"},  // the reference curve key
  };
  // Each case is checked both ways, so encode and decode must agree on the same pairs, including
  // the empty input.
  for (const auto& c : cases) {
    EXPECT_EQ(z85_encode(c.bytes), c.text);
    EXPECT_EQ(z85_decode(c.text), c.bytes) << c.text;
  }
}

TEST(Z85, RefusesWhatIsNoZ85) {
  // Three bytes are not a multiple of four, so encoding refuses them.
  EXPECT_FALSE(z85_encode(std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(z85_decode("Hell"));        // not a multiple of five
  EXPECT_FALSE(z85_decode("Hello Worl"));  // a blank is outside the alphabet
  EXPECT_FALSE(z85_decode("%nSc1"));       // above 2^32 - 1
  // A double quote is outside the Z85 alphabet.
  EXPECT_FALSE(z85_decode("\"0000"));
}

TEST(BridgeKey, IsTwentyZ85CharactersOfSixteenFreshBytes) {
  ASSERT_TRUE(plomira::shell::draw_bridge_key());
  const std::string first(plomira::shell::bridge_key());
  // Z85 writes five characters per four bytes, so 16 bytes give 20 characters.
  ASSERT_EQ(first.size(), 20u);
  const auto bytes = z85_decode(first);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 16u);
  ASSERT_TRUE(plomira::shell::draw_bridge_key());
  // A second draw replaces the key with a different one.
  EXPECT_NE(plomira::shell::bridge_key(), first);
}
