#pragma once
// The stop request a long job checks between its steps. The starter keeps the
// flag alive until the job has returned.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pelmora {

// What a job that stopped for a cancel answers, and what the page is told.
inline constexpr const char* kCancelledText = "任务已取消";

class CancelFlag {
 public:
  // Also cuts short every sleep_for under way.
  void cancel();
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // A pause between steps that a cancel ends early; false when cancelled. A test
  // that replaced the clock's sleep gets that sleep, whole.
  bool sleep_for(std::chrono::milliseconds duration) const;

 private:
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable woken_;
};

}  // namespace pelmora
