/*
 * Sets the flag and wakes its sleepers, using one mutex and condition variable.
 */
#include "utils/system/cancel_flag.hpp"

#include "utils/system/clock.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora {

void CancelFlag::cancel() {
  {
    // Without the lock, a sleeper between its check and its wait would miss the wake-up.
    std::lock_guard lock(mutex_);
    cancelled_.store(true, std::memory_order_release);
  }
  woken_.notify_all();
}

bool CancelFlag::sleep_for(std::chrono::milliseconds duration) const {
  auto clock = current_settings<Clock>();
  if (clock->sleep) {
    if (!cancelled()) clock->sleep(duration);
    return !cancelled();
  }
  std::unique_lock lock(mutex_);
  return !woken_.wait_for(lock, duration, [this] { return cancelled(); });
}

}  // namespace pelmora
