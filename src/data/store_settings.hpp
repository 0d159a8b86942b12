#pragma once
// The settings store's (data.db) connection pool time limits.
#include <chrono>

namespace pelmora::data {

struct StoreSettings {
  std::chrono::milliseconds connection_timeout{30'000};  // building the pool, each checkout
  std::chrono::milliseconds idle_timeout{600'000};
  std::chrono::milliseconds max_lifetime{1'800'000};
  std::chrono::milliseconds maintenance_interval{30'000};  // also the delay of the first pass
  std::chrono::milliseconds busy_timeout{5'000};           // per statement, on a locked file
};

}  // namespace pelmora::data
