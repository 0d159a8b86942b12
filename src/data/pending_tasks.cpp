/*
 * Keeps a task list, an id index and status counts in step. The index holds list iterators, which
 * stay valid while other tasks come and go, and points at the first task with an id; later ones
 * are only counted until a take moves the index on.
 */
#include "data/pending_tasks.hpp"

#include <algorithm>

namespace pelmora::data {

void PendingTasks::push_back(Task task) {
  counts_.add(task.status.kind);
  auto placed = tasks_.insert(tasks_.end(), std::move(task));
  if (!first_with_id_.try_emplace(placed->id, placed).second) ++repeated_ids_;
}

const Task* PendingTasks::find(std::string_view id) const {
  auto found = first_with_id_.find(id);
  return found == first_with_id_.end() ? nullptr : &*found->second;
}

bool PendingTasks::update(std::string_view id, const std::function<void(Task&)>& change) {
  auto found = first_with_id_.find(id);
  if (found == first_with_id_.end()) return false;
  Task& task = *found->second;
  // Uncounted before the change and counted again after it, since the change may alter the status.
  counts_.remove(task.status.kind);
  change(task);
  counts_.add(task.status.kind);
  return true;
}

std::optional<Task> PendingTasks::take(std::string_view id) {
  auto found = first_with_id_.find(id);
  if (found == first_with_id_.end()) return std::nullopt;
  auto place = found->second;
  first_with_id_.erase(found);
  Task task = std::move(*place);
  tasks_.erase(place);
  counts_.remove(task.status.kind);
  // With ids A, B, A the count is 1; taking the first A indexes the last one and brings it back to
  // 0.
  if (repeated_ids_ > 0) index_next_with_id(task.id);
  return task;
}

void PendingTasks::index_next_with_id(const std::string& id) {
  auto next = std::find_if(tasks_.begin(), tasks_.end(), [&](const Task& t) { return t.id == id; });
  if (next == tasks_.end()) return;
  first_with_id_.emplace(id, next);
  --repeated_ids_;
}

void PendingTasks::clear() {
  tasks_.clear();
  first_with_id_.clear();
  repeated_ids_ = 0;
  counts_.reset();
}

}  // namespace pelmora::data
