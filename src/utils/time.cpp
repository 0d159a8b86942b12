/*
 * Formats time points as UTC text. Each text is built from split(), which separates the calendar
 * day from the time within it, and date_text() writes the date part for all of them. The step to
 * the next midnight needs no text and works on whole days directly.
 */
#include "utils/time.hpp"

#include <fmt/format.h>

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
  // Rounding down, not towards zero, keeps the time of day from going negative before 1970.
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
  // A whole second gets no fraction at all; half a second, 500'000'000 ns, is written ".500".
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

std::string log_time_text(SystemTime t) {
  Parts p = split(t);
  // The division cuts and does not round, so 999'999'999 ns shows as .999999 and never carries
  // into the seconds.
  return fmt::format("{}T{:02}:{:02}:{:02}.{:06}Z", date_text(p.date), p.time.hours().count(),
                     p.time.minutes().count(), p.time.seconds().count(), p.nanos / 1000);
}

std::string utc_date_text(SystemTime t) { return date_text(split(t).date); }

SystemTime next_utc_midnight(SystemTime t) {
  auto day = floor<days>(t);
  return time_point_cast<SystemTime::duration>(day + days(1));
}

}  // namespace pelmora
