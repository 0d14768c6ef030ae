// The Debian form of a version keeps the program's order, as dpkg itself compares them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "base/debian_version.hpp"
#include "base/semver.hpp"

namespace plomira::base {
namespace {

// A failed parse is recorded and a default Version is returned, so one bad entry does not stop the
// loops that call this.
base::Version v(std::string_view text) {
  auto parsed = base::parse_semver(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(base::Version{});
}

// A refused mapping is recorded and gives an empty string, so the failure messages below can still
// be built.
std::string deb(std::string_view text) {
  auto mapped = debian_version(v(text));
  EXPECT_TRUE(mapped.has_value()) << text << ": " << (mapped ? "" : mapped.error());
  return mapped.value_or("");
}

// dpkg's own answer to "a < b".
bool dpkg_orders_below(const std::string& a, const std::string& b) {
  // dpkg --compare-versions a lt b exits with 0 exactly when a sorts below b, so this test needs
  // dpkg on the search path.
  const std::vector<std::string> args = {"dpkg", "--compare-versions", a, "lt", b};
  auto process = base::start_process("dpkg", args, base::ProgramLookup::search_path);
  EXPECT_TRUE(process.has_value());
  return process && base::wait_for_exit(*process) == 0;
}

// A pre-release hyphen becomes a tilde, which dpkg sorts below the bare version, while build
// metadata keeps its plus sign; for example 0.1.5-beta.1 becomes 0.1.5~beta.1.
TEST(DebianVersion, WritesTheDebianForm) {
  struct Case {
    std::string_view semver, debian;
  };
  for (auto [semver, debian] : {
           Case{"0.1.5", "0.1.5"}, Case{"0.1.5-beta.1", "0.1.5~beta.1"}, Case{"0.1.4+2", "0.1.4+2"},
           Case{"1.0.0-rc.1+build.7", "1.0.0~rc.1+build.7"}, Case{"10.20.30", "10.20.30"},
           Case{"1.0.0+0", "1.0.0+0"},  // a lone zero has no leading zero
       })
    EXPECT_EQ(deb(semver), debian) << semver;
}

// Every pair of this ascending list, in the program's order and in dpkg's.
TEST(DebianVersion, KeepsTheProgramsOrderForPreReleasesAndBuildMetadata) {
  // Uppercase RC comes before alpha because upper-case letters sort before lower-case ones, and
  // build metadata is ordered too, so 0.1.4 < 0.1.4+2 < 0.1.4+10.
  const std::vector<std::string_view> ascending = {
      "0.1.4",        "0.1.4+2",       "0.1.4+10",      "0.1.4+10.1",       "0.1.4+build",
      "0.1.5-RC",     "0.1.5-alpha",   "0.1.5-alpha.1", "0.1.5-alpha.beta", "0.1.5-beta",
      "0.1.5-beta.2", "0.1.5-beta.11", "0.1.5-rc.1",    "0.1.5-rc.1+2",     "0.1.5-rc.1.1",
      "0.1.5",        "0.1.5+1",       "0.1.10-alpha",  "0.1.10",           "1.0.0-0",
      "1.0.0-0.a",    "1.0.0",
  };
  // The 22 entries give 231 ordered pairs, and each pair runs dpkg once.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = i + 1; j < ascending.size(); ++j) {
      // The list is checked against the program's own order first, so a misordered list stops the
      // test instead of being blamed on dpkg.
      ASSERT_LT(base::compare_versions(v(ascending[i]), v(ascending[j])), 0)
          << "the list itself: " << ascending[i] << " < " << ascending[j];
      EXPECT_TRUE(dpkg_orders_below(deb(ascending[i]), deb(ascending[j])))
          << ascending[i] << " < " << ascending[j] << " but dpkg: " << deb(ascending[i])
          << " >= " << deb(ascending[j]);
    }
  }
}

// Each refusal only needs to start with its reason, so further text may follow it.
TEST(DebianVersion, RefusesWhatDebianWouldOrderOtherwise) {
  struct Case {
    std::string_view semver, reason;
  };
  for (auto [semver, reason] : {
           Case{"1.0.0-rc9", "pre-release \"rc9\" mixes letters and digits"},
           Case{"1.0.0+sha.5114f85", "build metadata \"5114f85\" mixes letters and digits"},
           Case{"1.0.0-x-y", "pre-release \"x-y\" holds a hyphen"},
           Case{"1.0.0+exp-1", "build metadata \"exp-1\" holds a hyphen"},
           Case{"1.0.0+01", "build metadata \"01\" has leading zeros"},
       }) {
    auto mapped = debian_version(v(semver));
    // The streamed *mapped is evaluated only when the assertion fails, which is exactly when
    // mapped holds a value.
    ASSERT_FALSE(mapped.has_value()) << semver << " became " << *mapped;
    EXPECT_TRUE(mapped.error().starts_with(reason)) << semver << ": " << mapped.error();
  }
}

}  // namespace
}  // namespace plomira::base
