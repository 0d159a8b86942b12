#pragma once
// A process-wide cell that is filled once and never replaced or emptied.
// Readers get a shared handle to its value, or null while it is empty.
#include <memory>
#include <mutex>

namespace pelmora {

template <class T>
class SharedOnceCell {
 public:
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  // False when the cell was already filled; the first value stays.
  bool publish(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_ = std::move(value);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace pelmora
