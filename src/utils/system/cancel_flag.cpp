#include "utils/system/cancel_flag.hpp"

#include "utils/system/environment.hpp"

namespace pelmora {

void CancelFlag::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_.store(true, std::memory_order_release);
  }
  woken_.notify_all();
}

bool CancelFlag::sleep_for(std::chrono::milliseconds duration) const {
  auto env = environment();
  if (env->sleep) {
    if (!cancelled()) env->sleep(duration);
    return !cancelled();
  }
  std::unique_lock lock(mutex_);
  return !woken_.wait_for(lock, duration, [this] { return cancelled(); });
}

}  // namespace pelmora
