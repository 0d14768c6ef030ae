/*
 * Turns a checked RFC 3339 text into seconds since 1970 in UTC and formats such seconds back in
 * UTC.
 */
#include "release_date.hpp"

#include <cstdio>

#include "update/rfc3339.hpp"

namespace plomira::release_tool {

std::expected<std::time_t, std::string> release_time(std::string_view text) {
  if (text == "now") return std::time(nullptr);
  if (auto checked = update::check_rfc3339_date_time(text); !checked)
    return std::unexpected("\"" + std::string(text) +
                           "\" is not an RFC 3339 date-time with offset (" + checked.error() + ")");
  // Checked above: "YYYY-MM-DDTHH:MM:SS", maybe a fraction, then "Z" or "+HH:MM" / "-HH:MM".
  const std::string value(text);
  std::tm parts{};
  // %*c skips the separator between date and time; any fraction after the seconds is not read and
  // is dropped.
  std::sscanf(value.c_str(), "%4d-%2d-%2d%*c%2d:%2d:%2d", &parts.tm_year, &parts.tm_mon,
              &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec);
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  std::time_t seconds = ::timegm(&parts);
  // An offset such as "+05:30" ends the text, so its sign sits six from the end (with "Z" that
  // place holds a digit); +05:30 is 19800 seconds, subtracted to reach UTC.
  const char sign = value[value.size() - 6];
  if (sign == '+' || sign == '-') {
    const int offset = std::stoi(value.substr(value.size() - 5, 2)) * 3600 +
                       std::stoi(value.substr(value.size() - 2, 2)) * 60;
    seconds += sign == '+' ? -offset : offset;
  }
  return seconds;
}

std::string format_release_time(std::time_t time, const char* format) {
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char out[64];
  // strftime gives 0 when the result does not fit in 64 bytes, making the string empty.
  const auto length = std::strftime(out, sizeof out, format, &parts);
  return std::string(out, length);
}

}  // namespace plomira::release_tool
