#pragma once
// Time texts: UTC for records and logs, local time for what the user reads.
#include <chrono>
#include <string>

namespace pelmora {

using SystemTime = std::chrono::system_clock::time_point;

// RFC 3339 with the offset "+00:00"; the fraction has 0, 3, 6 or 9 digits, the fewest that show it exactly.
std::string rfc3339_utc(SystemTime t);
// "2026-12-15T08:00:01.123456Z": six fraction digits, finer parts dropped.
std::string log_time_text(SystemTime t);
// "2026-12-15": the UTC calendar date.
std::string utc_date_text(SystemTime t);
// The first instant of the UTC day after the one holding t.
SystemTime next_utc_midnight(SystemTime t);
// "2026-12-15 16:00:01": the local date and time (the process's TZ), whole seconds.
std::string local_time_text(SystemTime t);

}  // namespace pelmora
