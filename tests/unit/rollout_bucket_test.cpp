#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "update/installation_id.hpp"
#include "update/rollout_bucket.hpp"

namespace plomira::update {
namespace {

// Worked out apart from the code under test (Python's hashlib: the first four bytes of SHA-256 of
// "<id>/<version>", big-endian, modulo 100). Most first bytes are 0x80 or more, where a signed or
// little-endian reading gives another bucket.
TEST(RolloutBucket, MatchesVectorsComputedElsewhere) {
  struct Case {
    std::string_view id, version;
    unsigned bucket;  // first four bytes in the comment
  };
  for (auto [id, version, bucket] : {
           Case{"00000000000000000000000000000000", "0.1.5", 83},    // 88c8a47b
           Case{"0123456789abcdef0123456789abcdef", "0.2.0", 83},    // faefed07
           Case{"0123456789abcdef0123456789abcdef", "0.2.1", 57},    // e4b151c9
           Case{"ffffffffffffffffffffffffffffffff", "1.0.0+5", 89},  // 9954365d
           Case{"8c5a0e1f3b2d4c6a9e7f1b3d5c7a9e0f", "0.1.5", 40},    // 162e7d20
       }) {
    EXPECT_EQ(rollout_bucket(id, version), bucket) << id << "/" << version;
  }
}

TEST(RolloutBucket, OffersExactlyBelowTheRollout) {
  EXPECT_FALSE(rollout_offers(0, 0));  // halted: nobody
  EXPECT_TRUE(rollout_offers(0, 1));
  EXPECT_FALSE(rollout_offers(40, 40));
  EXPECT_TRUE(rollout_offers(40, 41));
  EXPECT_TRUE(rollout_offers(99, 100));  // everyone
}

// 100,000 installations with identifiers from the real generator: each rollout reaches its share
// of them, and the early group of one release says nothing about the next one's (independent
// draws give an overlap of 10 % of 10 %).
TEST(RolloutBucket, AtScaleReachesTheShareAndDrawsEachReleaseAnew) {
  constexpr int kInstallations = 100'000;
  std::vector<unsigned> first(kInstallations), second(kInstallations);
  for (int n = 0; n < kInstallations; ++n) {
    const std::string id = new_installation_id();
    first[n] = rollout_bucket(id, "0.2.0");
    second[n] = rollout_bucket(id, "0.2.1");
  }
  auto percent = [&](auto offered) {
    int count = 0;
    for (int n = 0; n < kInstallations; ++n) count += offered(n) ? 1 : 0;
    return 100.0 * count / kInstallations;
  };
  for (unsigned rollout : {1u, 10u, 50u}) {
    const double share = percent([&](int n) { return rollout_offers(first[n], rollout); });
    std::printf("rollout %u %%: offered to %.3f %% of %d installations\n", rollout, share,
                kInstallations);
    EXPECT_NEAR(share, rollout, 0.5);
  }
  const double both =
      percent([&](int n) { return rollout_offers(first[n], 10) && rollout_offers(second[n], 10); });
  std::printf("rollout 10 %% of 0.2.0 and of 0.2.1: %.3f %% in both early groups\n", both);
  EXPECT_NEAR(both, 1.0, 0.2);
}

}  // namespace
}  // namespace plomira::update
