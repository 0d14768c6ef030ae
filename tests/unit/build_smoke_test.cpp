/*
 * Checks that test build settings point at a local origin and hold a key of fixed length.
 */
#include <gtest/gtest.h>

#include "config/build_settings.hpp"

TEST(BuildSettings, TestBuildPointsAtLoopback) {
  EXPECT_EQ(plomira::config::build_settings().origin, "https://localhost:18443");
  EXPECT_EQ(plomira::config::build_settings().pubkey.size(), 152u);
}
