#include <gtest/gtest.h>

#include "support/manual_clock.hpp"
#include "utils/time.hpp"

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
  EXPECT_EQ(next_utc_midnight(utc_time(2027, 1, 1)), utc_time(2027, 1, 2));
}

}  // namespace
}  // namespace pelmora
