#include "utils/system/environment.hpp"

#include <atomic>
#include <thread>

namespace pelmora {
namespace {

std::atomic<std::shared_ptr<const Environment>>& env_slot() {
  static std::atomic<std::shared_ptr<const Environment>> slot{std::make_shared<const Environment>()};
  return slot;
}

// Set once a test installs its own environment. Until then the clock is the
// system's, read without touching the shared slot (reporters call now() a lot).
std::atomic<bool>& replaced() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace

std::shared_ptr<const Environment> environment() { return env_slot().load(); }

void set_environment(Environment env) {
  env_slot().store(std::make_shared<const Environment>(std::move(env)));
  replaced().store(true, std::memory_order_release);
}

SystemTime now() {
  if (!replaced().load(std::memory_order_acquire)) return std::chrono::system_clock::now();
  auto env = environment();
  return env->now ? env->now() : std::chrono::system_clock::now();
}

void sleep_for(std::chrono::milliseconds duration) {
  auto env = environment();
  if (env->sleep)
    env->sleep(duration);
  else
    std::this_thread::sleep_for(duration);
}

}  // namespace pelmora
