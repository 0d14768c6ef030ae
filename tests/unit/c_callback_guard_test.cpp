/*
 * Checks guard_c_callback in its three forms: one with a name and a fallback answer, one for a
 * body that returns nothing, and one that stores the failure in a caller's optional string. The
 * tests capture stderr to check when a line is printed and what it says.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/c_callback_guard.hpp"

namespace {

using plomira::base::guard_c_callback;

// When nothing is thrown, the body's value comes back unchanged, a void body runs exactly once,
// and nothing is printed.
TEST(CCallbackGuard, PassesTheAnswerThroughWhenNothingIsThrown) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(guard_c_callback(
                "a body callback", [] { return std::size_t{42}; }, std::size_t{0}),
            42u);
  int runs = 0;
  guard_c_callback("an idle task", [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Any throw gives the fallback answer and exactly one line in the form "plomira: <name> failed:
// <reason>"; an object that is not a std::exception prints "an unknown exception".
TEST(CCallbackGuard, WhateverIsThrownBecomesTheFailureAnswerAndOneLine) {
  struct Case {
    std::function<int()> body;
    std::string line;
  };
  const Case cases[] = {
      {[]() -> int { throw std::runtime_error("the page sent nonsense"); },
       "plomira: a signal handler failed: the page sent nonsense\n"},
      {[]() -> int { throw std::bad_alloc(); },
       "plomira: a signal handler failed: std::bad_alloc\n"},
      {[]() -> int { throw 7; }, "plomira: a signal handler failed: an unknown exception\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(guard_c_callback("a signal handler", c.body, -1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  testing::internal::CaptureStderr();
  guard_c_callback("an idle task", [] { throw std::logic_error("broken"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "plomira: an idle task failed: broken\n");
}

// This form prints nothing: a std::exception stores its message, bad_alloc stores "out of memory",
// anything else stores "unknown failure", and success leaves the optional empty.
TEST(CCallbackGuard, TheUpdatePathsFormKeepsWhatWasThrownForTheCallerAndPrintsNothing) {
  struct Case {
    std::function<int()> body;
    int answer;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {[] { return 42; }, 42, std::nullopt},
      {[]() -> int { throw std::runtime_error("the feed is too long"); }, -1,
       "the feed is too long"},
      {[]() -> int { throw std::bad_alloc(); }, -1, "out of memory"},
      {[]() -> int { throw 7; }, -1, "unknown failure"},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty optional, so a stale failure cannot carry over.
    std::optional<std::string> failure;
    testing::internal::CaptureStderr();
    EXPECT_EQ(guard_c_callback(failure, c.body, -1), c.answer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(failure, c.failure);
  }
}

}  // namespace
