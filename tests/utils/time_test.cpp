/*
 * Checks how instants are written as text in UTC and in local time, and where one UTC day ends,
 * against fixed expected strings instead of the running clock. Each instant is built from calendar
 * parts by utc_time, so a row reads the same on both sides. The local-time test sets the TZ
 * variable for the whole process and leaves the last zone in place.
 */
#include "utils/text/time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/manual_clock.hpp"

namespace pelmora {
namespace {

using std::chrono::nanoseconds;
using testing::utc_time;

struct TimeCase {
  SystemTime time;
  const char* rfc3339;
  const char* log_text;
};

TEST(TimeTexts, FractionDigitsAndLogColumns) {
  // The RFC 3339 fraction grows in groups of three digits: none for zero, .500, .123456, then nine
  // digits. The log text keeps six digits and cuts the rest, so 999999999 ns gives .999999 and
  // never carries into the next second. The 1969 row lies half a second before the Unix epoch,
  // where rounding towards zero would give 1970.
  const TimeCase cases[] = {
      {utc_time(2026, 12, 15, 8, 0, 1), "2026-12-15T08:00:01+00:00", "2026-12-15T08:00:01.000000Z"},
      {utc_time(2026, 12, 15, 8, 0, 1, nanoseconds(500000000)), "2026-12-15T08:00:01.500+00:00",
       "2026-12-15T08:00:01.500000Z"},
      {utc_time(2026, 12, 15, 8, 0, 1, nanoseconds(123456000)), "2026-12-15T08:00:01.123456+00:00",
       "2026-12-15T08:00:01.123456Z"},
      {utc_time(2026, 12, 15, 8, 0, 1, nanoseconds(123456789)), "2026-12-15T08:00:01.123456789+00:00",
       "2026-12-15T08:00:01.123456Z"},
      {utc_time(1999, 12, 31, 23, 59, 59, nanoseconds(999999999)), "1999-12-31T23:59:59.999999999+00:00",
       "1999-12-31T23:59:59.999999Z"},
      {utc_time(1969, 12, 31, 23, 59, 59, nanoseconds(500000000)), "1969-12-31T23:59:59.500+00:00",
       "1969-12-31T23:59:59.500000Z"},
      {utc_time(2028, 2, 29, 0, 0, 0), "2028-02-29T00:00:00+00:00", "2028-02-29T00:00:00.000000Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rfc3339_utc(c.time), c.rfc3339);
    EXPECT_EQ(log_time_text(c.time), c.log_text);
  }
}

TEST(TimeTexts, UtcDateAndNextMidnight) {
  SystemTime late = utc_time(2026, 12, 31, 23, 59, 59, nanoseconds(999999999));
  EXPECT_EQ(utc_date_text(late), "2026-12-31");
  EXPECT_EQ(next_utc_midnight(late), utc_time(2027, 1, 1));
  // Midnight itself moves on by a full day: the result is later than its argument, not equal to
  // it.
  EXPECT_EQ(next_utc_midnight(utc_time(2027, 1, 1)), utc_time(2027, 1, 2));
}

// POSIX zone strings need no tz database: "CST-8" is eight hours east of UTC.
TEST(TimeTexts, LocalTimeFollowsTheZoneAndDropsTheFraction) {
  const struct {
    const char* zone;
    SystemTime time;
    const char* text;
  } cases[] = {
      {"UTC0", utc_time(2026, 3, 1, 4, 5, 6, nanoseconds(999999999)), "2026-03-01 04:05:06"},
      {"CST-8", utc_time(2026, 3, 1, 4, 5, 6), "2026-03-01 12:05:06"},
      {"CST-8", utc_time(2026, 12, 31, 20, 0, 0), "2027-01-01 04:00:00"},
      {"XYZ5", utc_time(2026, 3, 1, 2, 0, 0), "2026-02-28 21:00:00"},
  };
  for (const auto& c : cases) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    EXPECT_EQ(local_time_text(c.time), c.text) << c.zone;
  }
}

}  // namespace
}  // namespace pelmora
