/*
 * The test's handle and the installed clock share one atomic count of nanoseconds, so a set is
 * seen by both at once, from any thread.
 */
#include "support/manual_clock.hpp"

#include "utils/system/clock.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::testing {

using namespace std::chrono;

SystemTime utc_time(int year, unsigned month, unsigned day, int hour, int minute, int second, nanoseconds fraction) {
  sys_days date = year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day));
  return time_point_cast<SystemTime::duration>(date + hours(hour) + minutes(minute) + seconds(second) + fraction);
}

ManualClock::ManualClock(SystemTime start) : ns_(std::make_shared<std::atomic<std::int64_t>>(0)) {
  set(start);
  Clock clock = *current_settings<Clock>();
  // Captures the shared count and not `this`, so the installed clock outlives the ManualClock and
  // stays at its last time.
  clock.now = [ns = ns_] { return SystemTime(duration_cast<SystemTime::duration>(nanoseconds(ns->load()))); };
  install_clock(std::move(clock));
}

void ManualClock::set(SystemTime t) { ns_->store(duration_cast<nanoseconds>(t.time_since_epoch()).count()); }

SystemTime ManualClock::now() const {
  return SystemTime(duration_cast<SystemTime::duration>(nanoseconds(ns_->load())));
}

}  // namespace pelmora::testing
