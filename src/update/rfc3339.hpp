#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace plomira::update {

// Checks an RFC 3339 date-time with offset ("2020-06-22T19:25:57Z",
// "2020-06-22t19:25:57.5+02:00"): every field in range, the day within its month, a leap second
// only as 23:59:60. The error is the date parser's own description.
std::expected<void, std::string> check_rfc3339_date_time(std::string_view text);

}  // namespace plomira::update
