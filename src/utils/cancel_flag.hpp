#pragma once
// The stop request a long job checks between its steps. The starter keeps the
// flag alive until the job has returned.
#include <atomic>

namespace pelmora {

class CancelFlag {
 public:
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> cancelled_{false};
};

}  // namespace pelmora
