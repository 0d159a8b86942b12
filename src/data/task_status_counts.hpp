#pragma once
// How many tasks of a container stand in each status, kept as the container
// changes, so counting never walks the tasks.
#include <array>
#include <cstddef>

#include "data/task_queue_model.hpp"

namespace pelmora::data {

class TaskStatusCounts {
 public:
  void add(TaskStatus::Kind kind) { ++counts_[index(kind)]; }
  void remove(TaskStatus::Kind kind) { --counts_[index(kind)]; }
  void reset() { counts_ = {}; }
  TaskStatusCounts& operator+=(const TaskStatusCounts& other) {
    for (std::size_t i = 0; i < counts_.size(); ++i) counts_[i] += other.counts_[i];
    return *this;
  }

  std::size_t of(TaskStatus::Kind kind) const { return counts_[index(kind)]; }
  std::size_t total() const {
    std::size_t sum = 0;
    for (std::size_t count : counts_) sum += count;
    return sum;
  }

 private:
  static std::size_t index(TaskStatus::Kind kind) { return static_cast<std::size_t>(kind); }
  std::array<std::size_t, 6> counts_{};
};

}  // namespace pelmora::data
