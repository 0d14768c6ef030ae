#pragma once
// The release's date as the deb command writes it into the package (changelog, metadata).
#include <ctime>
#include <expected>
#include <string>
#include <string_view>

namespace plomira::release_tool {

// "now", or an RFC 3339 date-time with offset, as seconds since 1970 (UTC); otherwise the reason.
std::expected<std::time_t, std::string> release_time(std::string_view text);

// The time in UTC through strftime's `format`, in the C locale's day and month names.
std::string format_release_time(std::time_t time, const char* format);

}  // namespace plomira::release_tool
