#include "utils/system/clock.hpp"

#include <atomic>
#include <thread>

#include "utils/system/process_settings.hpp"

namespace pelmora {
namespace {

// Set once a test installs its own clock. Until then the time is the system's,
// read without touching the shared slot (reporters call now() a lot).
std::atomic<bool>& replaced() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace

void install_clock(Clock clock) {
  install_settings(std::move(clock));
  replaced().store(true, std::memory_order_release);
}

SystemTime now() {
  if (!replaced().load(std::memory_order_acquire)) return std::chrono::system_clock::now();
  auto clock = current_settings<Clock>();
  return clock->now ? clock->now() : std::chrono::system_clock::now();
}

void sleep_for(std::chrono::milliseconds duration) {
  auto clock = current_settings<Clock>();
  if (clock->sleep)
    clock->sleep(duration);
  else
    std::this_thread::sleep_for(duration);
}

}  // namespace pelmora
