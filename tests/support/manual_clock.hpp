#pragma once
// A clock the test moves by hand, installed as the process environment's clock.
#include <atomic>
#include <chrono>
#include <memory>

#include "utils/text/time.hpp"

namespace pelmora::testing {

// A UTC moment from its calendar parts.
SystemTime utc_time(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0,
                    std::chrono::nanoseconds fraction = std::chrono::nanoseconds(0));

class ManualClock {
 public:
  // Installs itself in the environment (keeping the other fields as they are).
  explicit ManualClock(SystemTime start);
  void set(SystemTime t);
  SystemTime now() const;

 private:
  std::shared_ptr<std::atomic<std::int64_t>> ns_;
};

}  // namespace pelmora::testing
