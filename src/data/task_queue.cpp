/*
 * Moves tasks from the pending queue, directly or through the single current slot, into a bounded
 * history. Each of the three places has its own lock. Where two are needed, slot_lock_ is taken
 * first and then pending_lock_ or history_lock_; those last two are never held together, and new
 * code must keep that order to avoid a deadlock. Lookups go from slot to queue, and find_task then
 * searches the history. Callers get copies of tasks, since a reference would outlive the lock.
 */
#include "data/task_queue.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "utils/system/clock.hpp"

namespace pelmora::data {
namespace {

using Kind = TaskStatus::Kind;

bool holds(const std::optional<Task>& slot, std::string_view id) { return slot && slot->id == id; }

}  // namespace

std::string TaskQueueError::text() const {
  switch (kind) {
    case Kind::NotFound: return "任务不存在: " + detail;
    case Kind::InvalidTransition: return "无效的状态转换: " + detail;
  }
  return detail;
}

std::string TaskQueue::add_task(TaskType type) {
  Task task = new_task(std::move(type));
  // Copied before the task is moved into the queue, where another thread may take it as soon as
  // the lock is released.
  std::string id = task.id;
  std::unique_lock lock(pending_lock_);
  pending_queue_.push_back(std::move(task));
  return id;
}

// Marks the task as running where it stands: it stays in the pending queue and does not occupy the
// current slot. complete_task or fail_task later takes it from there.
TaskQueueStatus TaskQueue::start_task(std::string_view id) {
  std::unique_lock lock(pending_lock_);
  bool found = pending_queue_.update(id, [](Task& task) {
    task.status = TaskStatus::running();
    task.started_at = now();
  });
  if (!found) return err(TaskQueueError::not_found(std::string(id)));
  return {};
}

// Looks in the slot, then in the pending queue, and returns the status read under the same lock as
// the write, so the caller can notice a pause. None means the task is in neither place, for
// instance because it was cancelled into the history.
std::optional<TaskStatus::Kind> TaskQueue::update_task_progress(std::string_view id, float progress) {
  // 1.7 becomes 1 and -0.2 becomes 0. NaN is kept as it is; without the check std::max would turn
  // it into 0.
  if (!std::isnan(progress)) progress = std::min(1.0f, std::max(0.0f, progress));
  {
    std::unique_lock slot(slot_lock_);
    if (holds(current_task_, id)) {
      current_task_->progress = progress;
      return current_task_->status.kind;
    }
  }
  std::optional<Kind> status;
  std::unique_lock lock(pending_lock_);
  pending_queue_.update(id, [progress, &status](Task& task) {
    task.progress = progress;
    status = task.status.kind;
  });
  return status;
}

// Finishes a task from the pending queue only; one in the current slot is not found here and needs
// complete_current_task.
std::optional<Task> TaskQueue::complete_task(std::string_view id, std::optional<std::string> result) {
  std::optional<Task> task;
  {
    std::unique_lock lock(pending_lock_);
    task = pending_queue_.take(id);
    if (!task) return std::nullopt;
    task->status = TaskStatus::completed();
    task->progress = 1.0f;
    task->completed_at = now();
    task->result = std::move(result);
  }
  // Cloned first, because the next line moves the task into the history.
  Task answer = clone_task(*task);
  push_history(std::move(*task));
  return answer;
}

// Unlike completion, a failure leaves the progress where it stood; the message travels in the
// status.
std::optional<Task> TaskQueue::fail_task(std::string_view id, std::string message) {
  std::optional<Task> task;
  {
    std::unique_lock lock(pending_lock_);
    task = pending_queue_.take(id);
    if (!task) return std::nullopt;
    task->status = TaskStatus::failed(std::move(message));
    task->completed_at = now();
  }
  Task answer = clone_task(*task);
  push_history(std::move(*task));
  return answer;
}

// Takes history_lock_ itself, so a caller must not already hold it. The newest task goes to the
// front and the oldest fall off the back.
void TaskQueue::push_history(Task task) {
  std::unique_lock lock(history_lock_);
  history_counts_.add(task.status.kind);
  task_history_.push_front(std::move(task));
  while (task_history_.size() > kMaxHistory) {
    // Uncounted before the removal, while its status can still be read.
    history_counts_.remove(task_history_.back().status.kind);
    task_history_.pop_back();
  }
}

// Turns a cancelled history entry into a completed one, for a result that arrives after the
// cancellation. The entry keeps its place in the history, and only the newest one with the id is
// considered; any status but Cancelled gives none.
std::optional<Task> TaskQueue::complete_cancelled_task(std::string_view id, std::optional<std::string> result) {
  std::unique_lock lock(history_lock_);
  auto it = std::find_if(task_history_.begin(), task_history_.end(), [id](const Task& t) { return t.id == id; });
  if (it == task_history_.end() || it->status.kind != Kind::Cancelled) return std::nullopt;
  history_counts_.remove(Kind::Cancelled);
  it->status = TaskStatus::completed();
  it->progress = 1.0f;
  it->completed_at = now();
  it->result = std::move(result);
  history_counts_.add(Kind::Completed);
  return clone_task(*it);
}

std::optional<Task> TaskQueue::take_task_into_current(std::string_view id) {
  // Held to the end, so two callers cannot both find the slot empty. An occupied slot returns
  // before the pending queue is touched.
  std::unique_lock slot(slot_lock_);
  if (current_task_) return std::nullopt;
  std::optional<Task> task;
  {
    std::unique_lock pending(pending_lock_);
    task = pending_queue_.take(id);
  }
  if (!task) return std::nullopt;
  task->status = TaskStatus::running();
  task->started_at = now();
  current_task_ = std::move(task);
  return clone_task(*current_task_);
}

std::optional<Task> TaskQueue::complete_current_task(std::string_view id, std::string result) {
  std::unique_lock slot(slot_lock_);
  if (!holds(current_task_, id)) return std::nullopt;
  Task& task = *current_task_;
  task.status = TaskStatus::completed();
  task.progress = 1.0f;
  task.completed_at = now();
  task.result = std::move(result);
  Task answer = clone_task(task);
  push_history(std::move(task));
  // The move leaves the optional engaged with an emptied task, so it must be reset before the slot
  // lock is released.
  current_task_.reset();
  return answer;
}

// Changes a task from exactly one status to another, in the slot or in the pending queue. The
// refusal text must contain one {} for the present status; as it is not a compile-time constant,
// it goes through fmt::runtime.
TaskQueueStatus TaskQueue::change_status(std::string_view id, Kind from, Kind to, const char* refusal) {
  auto change = [&](Task& task) -> TaskQueueStatus {
    if (task.status.kind != from)
      return err(
          TaskQueueError::invalid_transition(fmt::format(fmt::runtime(refusal), status_debug_text(task.status))));
    task.status = TaskStatus{to, {}};
    return {};
  };
  {
    std::unique_lock slot(slot_lock_);
    if (holds(current_task_, id)) return change(*current_task_);
  }
  // A task started where it stands in the pending queue runs as well.
  std::unique_lock pending(pending_lock_);
  // Stands unless update finds the task and runs the change, which then overwrites it with success
  // or a refusal.
  TaskQueueStatus answer = err(TaskQueueError::not_found(std::string(id)));
  pending_queue_.update(id, [&](Task& task) { answer = change(task); });
  return answer;
}

TaskQueueStatus TaskQueue::pause_task_by_id(std::string_view id) {
  return change_status(id, Kind::Running, Kind::Paused, "任务状态 {} 不能暂停");
}

TaskQueueStatus TaskQueue::resume_task_by_id(std::string_view id) {
  return change_status(id, Kind::Paused, Kind::Running, "任务状态 {} 不能继续");
}

TaskQueueStatus TaskQueue::cancel_task_by_id(std::string_view id) {
  {
    std::unique_lock slot(slot_lock_);
    if (holds(current_task_, id)) {
      Task& task = *current_task_;
      // In the slot, only an unfinished task can be cancelled.
      switch (task.status.kind) {
        case Kind::Pending:
        case Kind::Running:
        case Kind::Paused: break;
        default:
          return err(
              TaskQueueError::invalid_transition(fmt::format("任务状态 {} 不能取消", status_debug_text(task.status))));
      }
      task.status = TaskStatus::cancelled();
      task.completed_at = now();
      push_history(std::move(task));
      current_task_.reset();
      return {};
    }
  }
  std::optional<Task> task;
  {
    std::unique_lock pending(pending_lock_);
    // No status check here: the methods of this class give a task that stays queued no status but
    // Running or Paused, and finishing one takes it out.
    task = pending_queue_.take(id);
    if (!task) return err(TaskQueueError::not_found(std::string(id)));
    task->status = TaskStatus::cancelled();
    task->completed_at = now();
  }
  push_history(std::move(*task));
  return {};
}

std::optional<Task> TaskQueue::find_task(std::string_view id) const {
  {
    std::shared_lock slot(slot_lock_);
    if (holds(current_task_, id)) return clone_task(*current_task_);
  }
  {
    std::shared_lock pending(pending_lock_);
    if (const Task* task = pending_queue_.find(id)) return clone_task(*task);
  }
  std::shared_lock history(history_lock_);
  auto it = std::find_if(task_history_.begin(), task_history_.end(), [id](const Task& t) { return t.id == id; });
  if (it != task_history_.end()) return clone_task(*it);
  return std::nullopt;
}

std::optional<TaskStatus> TaskQueue::find_task_status(std::string_view id) const {
  if (auto task = find_task(id)) return task->status;
  return std::nullopt;
}

std::optional<Task> TaskQueue::peek_current_task() const {
  std::shared_lock slot(slot_lock_);
  return current_task_;
}

// Puts the current task first, then the queue in the order of adding.
std::vector<Task> TaskQueue::list_pending() const {
  std::vector<Task> out;
  {
    std::shared_lock slot(slot_lock_);
    if (current_task_) out.push_back(clone_task(*current_task_));
  }
  std::shared_lock pending(pending_lock_);
  out.reserve(out.size() + pending_queue_.size() + kMaxHistory);  // room for list_all's history too
  out.insert(out.end(), pending_queue_.begin(), pending_queue_.end());
  return out;
}

std::vector<Task> TaskQueue::list_history() const {
  std::shared_lock history(history_lock_);
  return {task_history_.begin(), task_history_.end()};
}

// Gives the current task, the pending ones in order, then the history, newest first.
std::vector<Task> TaskQueue::list_all() const {
  std::vector<Task> out = list_pending();
  std::shared_lock history(history_lock_);
  out.insert(out.end(), task_history_.begin(), task_history_.end());
  return out;
}

// Adds up the counts kept with each change instead of walking the tasks. The locks are taken one
// after another, so the sum is not a picture of a single instant.
QueueStats TaskQueue::queue_stats() const {
  TaskStatusCounts counts;
  {
    std::shared_lock slot(slot_lock_);
    if (current_task_) counts.add(current_task_->status.kind);
  }
  {
    std::shared_lock pending(pending_lock_);
    counts += pending_queue_.counts();
  }
  {
    std::shared_lock history(history_lock_);
    counts += history_counts_;
  }
  // Paused tasks are reported as running: one running and two paused give 3 in the second field.
  // The values are positional and must follow the field order of QueueStats.
  return QueueStats{counts.of(Kind::Pending),   counts.of(Kind::Running) + counts.of(Kind::Paused),
                    counts.of(Kind::Completed), counts.of(Kind::Failed),
                    counts.of(Kind::Cancelled), counts.total()};
}

// Drops the queued tasks without a history entry; the task in the current slot stays.
void TaskQueue::clear_pending() {
  std::unique_lock pending(pending_lock_);
  pending_queue_.clear();
}

void TaskQueue::clear_history() {
  std::unique_lock history(history_lock_);
  task_history_.clear();
  // Reset together with the list, or queue_stats would go on counting the dropped tasks.
  history_counts_.reset();
}

TaskQueue& task_queue() {
  // Created on the first call; the language makes that safe when several threads arrive at once.
  static TaskQueue queue;
  return queue;
}

}  // namespace pelmora::data
