#pragma once
// Waiting for a state that other threads or processes reach on their own. The
// limit only ends a wait that will never succeed: a loaded two-core machine
// running a sanitizer build must never reach it while the code works.
#include <chrono>
#include <thread>

namespace pelmora::testing {

inline constexpr std::chrono::seconds kStateDeadline{60};

// Asks `condition` until it holds or `limit` passes; answers its last answer.
template <class Condition>
bool eventually(Condition&& condition, std::chrono::milliseconds limit = kStateDeadline,
                std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace pelmora::testing
