/*
 * Checks an RFC 3339 date-time in one left-to-right pass with a small cursor reader. Each
 * component is read as a fixed count of digits and checked against its range, separators are
 * consumed one character at a time, and the first failure returns its message. Checks that depend
 * on several fields run only after those fields are read: the day against its month, and the leap
 * second against the UTC time once the offset is known. Nothing is converted or kept on success.
 */
#include "update/rfc3339.hpp"

namespace plomira::update {
namespace {

using Error = std::unexpected<std::string>;

// A cursor over the text: at_ only moves forward, and every accessor treats the end as a
// non-match, so no read goes past text_.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Exactly `digits` decimal digits, within [low, high].
  std::expected<int, std::string> number(std::string_view name, int digits, int low, int high) {
    int value = 0;
    for (int i = 0; i < digits; ++i) {
      // Too few digits fails here. The month of 2020-6-22 is "could not be parsed", because the
      // '-' after 6 is no digit.
      if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9') {
        return Error("the '" + std::string(name) + "' component could not be parsed");
      }
      value = value * 10 + (text_[at_++] - '0');
    }
    // The range is tested only after all digits are read, so a month of 13 is read in full and
    // then reported out of range.
    if (value < low || value > high) {
      return Error("the '" + std::string(name) + "' component is out of range");
    }
    return value;
  }

  // One of `options`, which then is consumed.
  bool take(std::string_view options) {
    if (at_ < text_.size() && options.find(text_[at_]) != std::string_view::npos) {
      ++at_;
      return true;
    }
    return false;
  }

  // Returns '\0' past the end, so digit() is then false and the offset sign test finds no '-'.
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool done() const { return at_ == text_.size(); }
  bool digit() const { return peek() >= '0' && peek() <= '9'; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month is already 1..12 here, because number() checked its range before this call.
  return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

Error literal(std::string_view what) {
  return Error("a character literal was not valid (" + std::string(what) + ")");
}

}  // namespace

std::expected<void, std::string> check_rfc3339_date_time(std::string_view text) {
  Reader in(text);
  auto year = in.number("year", 4, 0, 9999);
  if (!year) return Error(year.error());
  if (!in.take("-")) return literal("expected '-' after the year");
  auto month = in.number("month", 2, 1, 12);
  if (!month) return Error(month.error());
  if (!in.take("-")) return literal("expected '-' after the month");
  auto day = in.number("day", 2, 1, 31);
  if (!day) return Error(day.error());
  // For example, 2023-02-29 fails this test and 2024-02-29 passes.
  if (*day > days_in_month(*year, *month)) return Error("the 'day' component is out of range");
  // A lowercase t is accepted as well.
  if (!in.take("Tt")) return literal("expected 'T' between date and time");
  auto hour = in.number("hour", 2, 0, 23);
  if (!hour) return Error(hour.error());
  if (!in.take(":")) return literal("expected ':' after the hour");
  auto minute = in.number("minute", 2, 0, 59);
  if (!minute) return Error(minute.error());
  if (!in.take(":")) return literal("expected ':' after the minute");
  // 60 is let through here; the check below confines it to 23:59 UTC.
  auto second = in.number("second", 2, 0, 60);
  if (!second) return Error(second.error());
  if (in.take(".")) {
    // A dot must be followed by at least one digit; any number of digits may follow, and their
    // value is not checked.
    if (!in.digit()) return Error("the 'subsecond' component could not be parsed");
    while (in.digit()) in.take("0123456789");
  }
  int offset_minutes = 0;
  // Z or z means offset zero. Otherwise a sign is required, so a missing offset fails as "offset
  // hour".
  if (!in.take("Zz")) {
    // The sign is read before take consumes it.
    const bool negative = in.peek() == '-';
    if (!in.take("+-")) return Error("the 'offset hour' component could not be parsed");
    auto offset_hour = in.number("offset hour", 2, 0, 23);
    if (!offset_hour) return Error(offset_hour.error());
    if (!in.take(":")) return literal("expected ':' in the offset");
    auto offset_minute = in.number("offset minute", 2, 0, 59);
    if (!offset_minute) return Error(offset_minute.error());
    offset_minutes = (negative ? -1 : 1) * (*offset_hour * 60 + *offset_minute);
  }
  if (!in.done()) return Error("unexpected trailing characters");
  // For example, 00:59:60+01:00 is 23:59 UTC and passes, while 23:59:60+01:00 is 22:59 UTC and
  // fails. The added 1440 and second modulo keep a negative sum within 0..1439.
  if (*second == 60) {
    // A leap second exists only as the last second of a UTC day.
    int utc_minutes = ((*hour * 60 + *minute - offset_minutes) % 1440 + 1440) % 1440;
    if (utc_minutes != 23 * 60 + 59) return Error("the 'second' component is out of range");
  }
  return {};
}

}  // namespace plomira::update
