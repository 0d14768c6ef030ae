#include <gtest/gtest.h>

#include "update/rfc3339.hpp"

namespace plomira::update {
namespace {

TEST(Rfc3339, AcceptsDateTimesWithOffset) {
  for (std::string_view text :
       {"2020-06-22T19:25:57Z", "2020-06-22t19:25:57z", "2020-06-22T19:25:57.123456789+02:00",
        "2024-02-29T00:00:00-23:59", "1990-12-31T23:59:60Z", "1990-12-31T15:59:60-08:00",
        "0000-01-01T00:00:00Z"}) {
    auto checked = check_rfc3339_date_time(text);
    EXPECT_TRUE(checked) << text << ": " << checked.error();
  }
}

TEST(Rfc3339, RefusesEverythingElse) {
  for (std::string_view text : {
           "2020-06-22",                 // a date without a time
           "2020-13-01T00:00:00Z",       // month 13
           "2020-00-01T00:00:00Z",       // month 0
           "2023-02-29T00:00:00Z",       // not a leap year
           "2020-04-31T00:00:00Z",       // April has 30 days
           "2020-06-22T24:00:00Z",       // hour 24
           "2020-06-22T12:60:00Z",       // minute 60
           "2020-06-22T12:00:60Z",       // a leap second that is not 23:59:60 UTC
           "2020-06-22T19:25:57",        // no offset
           "2020-06-22 19:25:57Z",       // a blank for the T
           "2020-06-22T19:25:57.Z",      // a dot without digits
           "2020-06-22T19:25:57+0200",   // offset without colon
           "2020-06-22T19:25:57+24:00",  // offset hour out of range
           "2020-6-22T19:25:57Z",        // one-digit month
           "2020-06-22T19:25:57Z ",      // trailing blank
           "",
       }) {
    auto checked = check_rfc3339_date_time(text);
    EXPECT_FALSE(checked) << '"' << text << '"';
    if (!checked) {
      EXPECT_FALSE(checked.error().empty());
    }
  }
}

}  // namespace
}  // namespace plomira::update
