/*
 * Formats time points by splitting them into a calendar day and the time within that day. The UTC
 * texts share split() and date_text(), except that the log format normally fills a fixed buffer by
 * itself. Local time goes through the C library and falls back to UTC fields when that fails.
 */
#include "utils/text/time.hpp"

#include <fmt/format.h>

#include <ctime>

namespace pelmora {
namespace {

using namespace std::chrono;

struct Parts {
  year_month_day date;
  hh_mm_ss<nanoseconds> time;
  std::int64_t nanos;
};

Parts split(SystemTime t) {
  auto ns = time_point_cast<nanoseconds>(t);
  // floor rounds towards the past, so times before 1970 still get a time of day that is not
  // negative: one second before the epoch is 1969-12-31 23:59:59.
  auto day = floor<days>(ns);
  hh_mm_ss<nanoseconds> hms(ns - day);
  return {year_month_day(day), hms, hms.subseconds().count()};
}

std::string date_text(const year_month_day& d) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

}  // namespace

std::string rfc3339_utc(SystemTime t) {
  Parts p = split(t);
  std::string fraction;
  // The widest unit that divides the fraction exactly wins: 120'000'000 ns gives ".120", 120'000
  // ns gives ".000120", and 1'500 ns needs all nine digits.
  if (p.nanos != 0) {
    if (p.nanos % 1000000 == 0)
      fraction = fmt::format(".{:03}", p.nanos / 1000000);
    else if (p.nanos % 1000 == 0)
      fraction = fmt::format(".{:06}", p.nanos / 1000);
    else
      fraction = fmt::format(".{:09}", p.nanos);
  }
  return fmt::format("{}T{:02}:{:02}:{:02}{}+00:00", date_text(p.date), p.time.hours().count(),
                     p.time.minutes().count(), p.time.seconds().count(), fraction);
}

// Written digit by digit: every log line pays for this on the reporting thread.
std::string log_time_text(SystemTime t) {
  auto us = floor<microseconds>(t);
  auto day = floor<days>(us);
  year_month_day date(day);
  std::int64_t in_day = (us - day).count();
  std::string out(27, '0');
  auto put = [&out](std::size_t at, std::int64_t value, std::size_t width) {
    // Fills the field from its last digit backwards and pads with zeros. The value must not be
    // negative, and digits beyond the width are lost.
    for (std::size_t i = 0; i < width; ++i, value /= 10) out[at + width - 1 - i] = static_cast<char>('0' + value % 10);
  };
  int year = static_cast<int>(date.year());
  // put() has four places and no sign for the year, so other years take the formatted route.
  if (year < 0 || year > 9999) {
    Parts p = split(t);
    return fmt::format("{}T{:02}:{:02}:{:02}.{:06}Z", date_text(p.date), p.time.hours().count(),
                       p.time.minutes().count(), p.time.seconds().count(), p.nanos / 1000);
  }
  put(0, year, 4);
  out[4] = '-';
  put(5, static_cast<unsigned>(date.month()), 2);
  out[7] = '-';
  put(8, static_cast<unsigned>(date.day()), 2);
  out[10] = 'T';
  // in_day counts microseconds since midnight. For 08:00:01.123456 it is 28'801'123'456, which
  // gives hour 8, minute 480 % 60 = 0, second 28'801 % 60 = 1 and fraction 123456.
  put(11, in_day / 3'600'000'000, 2);
  out[13] = ':';
  put(14, in_day / 60'000'000 % 60, 2);
  out[16] = ':';
  put(17, in_day / 1'000'000 % 60, 2);
  out[19] = '.';
  put(20, in_day % 1'000'000, 6);
  out[26] = 'Z';
  return out;
}

std::string utc_date_text(SystemTime t) { return date_text(split(t).date); }

SystemTime next_utc_midnight(SystemTime t) {
  // The result is later than t even when t is itself midnight, as the day that starts at t is the
  // one being left.
  auto day = floor<days>(t);
  return time_point_cast<SystemTime::duration>(day + days(1));
}

std::string local_time_text(SystemTime t) {
  // Rounding down first keeps a fraction before 1970 from moving the text to the next second.
  std::time_t seconds = system_clock::to_time_t(floor<std::chrono::seconds>(t));
  std::tm local{};
  if (!::localtime_r(&seconds, &local)) {  // beyond the C library's years: UTC is the best left
    Parts p = split(t);
    return fmt::format("{} {:02}:{:02}:{:02}", date_text(p.date), p.time.hours().count(), p.time.minutes().count(),
                       p.time.seconds().count());
  }
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, n);
}

}  // namespace pelmora
