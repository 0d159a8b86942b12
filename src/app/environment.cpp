/*
 * One immutable environment sits behind an atomic shared pointer. Readers load a snapshot and a
 * replacement swaps the pointer, so a reader never sees a half-changed environment.
 */
#include "app/environment.hpp"

#include <atomic>
#include <thread>

namespace pelmora::app {
namespace {

std::atomic<std::shared_ptr<const Environment>>& env_slot() {
  static std::atomic<std::shared_ptr<const Environment>> slot{std::make_shared<const Environment>()};
  return slot;
}

}  // namespace

std::shared_ptr<const Environment> environment() { return env_slot().load(); }

void set_environment(Environment env) { env_slot().store(std::make_shared<const Environment>(std::move(env))); }

SystemTime now() {
  // Holding the snapshot keeps the clock function alive during the call, even if another thread
  // replaces the environment.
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

}  // namespace pelmora::app
