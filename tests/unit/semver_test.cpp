/*
 * Checks the release-version reader and the version order. parse_release_version accepts any run
 * of leading lowercase "v" and prints the version without it, while parse_semver takes only the
 * bare form. Ordering pairs go through the strict helper v and are checked with is_newer_version
 * in both directions. Unlike plain SemVer, these cases expect build metadata to rank too, but only
 * after the core and the pre-release.
 */
#include <gtest/gtest.h>

#include "base/semver.hpp"

namespace plomira::base {
namespace {

// On failure this records a failed expectation and returns a default Version, so the remaining
// pairs still run. The error text is only read through the ternary when parsing failed.
Version v(std::string_view text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error());
  return parsed.value_or(Version{});
}

TEST(ReleaseVersion, ReadsAndPrintsValidTexts) {
  struct Case {
    std::string_view text, printed;
  };
  for (auto [text, printed] : {
           Case{"0.1.4", "0.1.4"},
           Case{"v1.0.0", "1.0.0"},
           Case{"vv1.0.0", "1.0.0"},
           Case{"1.0.0-alpha-1.0.x-y", "1.0.0-alpha-1.0.x-y"},
           Case{"1.0.0+04.build", "1.0.0+04.build"},
           Case{"vvv2.3.4-rc.1+sha.5", "2.3.4-rc.1+sha.5"},
           Case{"18446744073709551615.0.0", "18446744073709551615.0.0"},
           // Letters and digits mixed make an alphanumeric identifier, a leading zero included.
           Case{"1.0.0-0a", "1.0.0-0a"},
           Case{"1.0.0-rc1.0x1", "1.0.0-rc1.0x1"},
       }) {
    auto parsed = parse_release_version(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(parsed->to_string(), printed) << text;
  }
}

TEST(ReleaseVersion, RefusesInvalidTexts) {
  // Refused texts: an uppercase V, a fourth part, leading zeros in core or numeric pre-release
  // parts, empty identifiers, an underscore, a blank at either end, and a major of 2^64, one past
  // the largest 64-bit value.
  for (std::string_view text : {"", "v", "1.0", "V1.0.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.0-01",
                                "1.0.0-", "1.0.0+", "1.0.0-a..b", "1.0.0+a_b", " 1.0.0", "1.0.0 ",
                                "1.0.x", "18446744073709551616.0.0", "-1.0.0", "1.0.0-α"}) {
    auto parsed = parse_release_version(text);
    EXPECT_FALSE(parsed) << '"' << text << "\" read as " << parsed->to_string();
    if (!parsed) {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
}

TEST(ReleaseVersion, StrictParseKeepsTheV) {
  EXPECT_FALSE(parse_semver("v1.0.0"));
  EXPECT_TRUE(parse_semver("1.0.0"));
}

TEST(VersionOrder, RanksEachPairStrictly) {
  // Each pair: lower, higher.
  struct Case {
    std::string_view lower, higher;
  };
  for (auto [lower, higher] : {
           // A build suffix makes a version newer than the same version without one. Among builds,
           // numeric parts rank below alphanumeric ones, "4" ranks below "04", and text compares
           // by byte, so "B" comes before "a".
           Case{"0.1.4", "0.1.4+2"},
           Case{"0.1.4", "0.2.0-beta.1"},
           Case{"0.2.0-beta.1", "0.2.0"},
           Case{"0.1.3", "0.1.4"},
           Case{"0.9.9", "0.10.0"},
           Case{"1.99.99", "2.0.0"},
           Case{"1.0.0+4", "1.0.0+04"},
           Case{"1.0.0+5", "1.0.0+a"},
           Case{"1.0.0+9", "1.0.0+10"},
           Case{"1.0.0+a", "1.0.0+b"},
           Case{"1.0.0+B", "1.0.0+a"},
           Case{"1.0.0+a", "1.0.0+a.0"},
           Case{"1.0.0-alpha", "1.0.0-alpha.1"},
           Case{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
           Case{"1.0.0-alpha.beta", "1.0.0-beta"},
           Case{"1.0.0-beta.2", "1.0.0-beta.11"},
           Case{"1.0.0-beta.11", "1.0.0-rc.1"},
           Case{"1.0.0-rc.1", "1.0.0"},
           Case{"1.0.0-rc.1+zzz", "1.0.0"},
           Case{"1.0.0-rc.1", "1.0.0-rc.1+1"},
           Case{"1.0.0-99999999999999999999999", "1.0.0-100000000000000000000000"},
           // Identifiers mixing letters and digits compare as text, never by their digits.
           Case{"1.0.0-beta", "1.0.0-rc1"},
           Case{"1.0.0-alpha", "1.0.0-alpha1"},
           Case{"1.0.0-rc10", "1.0.0-rc9"},
           Case{"1.0.0-10", "1.0.0-1a"},
           Case{"1.0.0-99", "1.0.0-0a"},
       }) {
    // Checking both directions proves a strict order: a comparison that also answered true for
    // swapped pairs would fail the second check.
    EXPECT_TRUE(is_newer_version(v(higher), v(lower))) << higher << " > " << lower;
    EXPECT_FALSE(is_newer_version(v(lower), v(higher))) << lower << " !> " << higher;
  }
}

TEST(VersionOrder, EqualVersionsAreNotNewer) {
  for (std::string_view text : {"0.1.4", "1.0.0-rc.1", "1.0.0+007", "1.0.0-a.1+b.2"}) {
    EXPECT_FALSE(is_newer_version(v(text), v(text))) << text;
    EXPECT_EQ(compare_versions(v(text), v(text)), 0) << text;
  }
}

}  // namespace
}  // namespace plomira::base
