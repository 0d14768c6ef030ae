/*
 * Checks that parse_content_length accepts only ASCII decimal digits, with at most one leading
 * plus sign and any number of leading zeros, up to 18446744073709551615. Overflow, minus signs,
 * whitespace, hex, lists and non-ASCII digits give no length.
 */
#include "update/content_length.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace plomira::update {
namespace {

TEST(ContentLength, ReadsAnUnsignedDecimalAndNothingElse) {
  // unknown stands for no length, so every row reads as header text and the length expected from
  // it.
  constexpr auto unknown = std::nullopt;
  struct Case {
    std::string_view value;
    std::optional<std::uint64_t> length;
  };
  const Case cases[] = {
      {"0", 0},
      {"12", 12},
      {"+12", 12},
      {"00012", 12},
      {"18446744073709551615", 18446744073709551615u},  // the largest
      {"18446744073709551616", unknown},                // one more
      {"99999999999999999999999", unknown},
      {"12a", unknown},
      {"0x10", unknown},
      {"", unknown},
      {"+", unknown},
      {"++12", unknown},
      {"-12", unknown},
      {"-0", unknown},
      {"1 2", unknown},
      {"12\t", unknown},
      {"12, 12", unknown},
      {"\xd9\xa1\xd9\xa2", unknown},  // Arabic-Indic digits
  };
  for (const auto& [value, length] : cases) {
    EXPECT_EQ(parse_content_length(value), length) << '"' << value << '"';
  }
}

}  // namespace
}  // namespace plomira::update
