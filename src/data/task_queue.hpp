#pragma once
// The in-memory register of work items: a first-in first-out pending queue, one
// current slot and a bounded history, newest first. It runs nothing and emits
// nothing; the commands that do the work keep it informed.
//
// Each container has its own reader-writer lock. The slot's lock is always taken
// first: no operation takes it while holding one of the other two.
#include <cstddef>
#include <deque>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "data/pending_tasks.hpp"
#include "data/task_queue_model.hpp"
#include "data/task_status_counts.hpp"
#include "utils/result.hpp"

namespace pelmora::data {

struct QueueStats {
  std::size_t pending = 0;
  std::size_t running = 0;  // running and paused
  std::size_t completed = 0;
  std::size_t failed = 0;
  std::size_t cancelled = 0;
  std::size_t total = 0;

  bool operator==(const QueueStats&) const = default;
};

struct TaskQueueError {
  enum class Kind { NotFound, InvalidTransition };
  Kind kind;
  std::string detail;  // the id asked for, or the transition message

  static TaskQueueError not_found(std::string id) { return {Kind::NotFound, std::move(id)}; }
  static TaskQueueError invalid_transition(std::string message) {
    return {Kind::InvalidTransition, std::move(message)};
  }
  std::string text() const;
};

using TaskQueueStatus = Result<void, TaskQueueError>;

class TaskQueue {
 public:
  static constexpr std::size_t kMaxHistory = 100;

  // Appends a fresh pending task; answers its id.
  std::string add_task(TaskType type);
  // The first task with the id in the pending queue becomes Running where it stands.
  TaskQueueStatus start_task(std::string_view id);
  // The slot's task or the first of the pending queue with the id: clamped to
  // 0..1, a NaN stored as it is. The status stays as it is (a paused task stays
  // paused); answers it, none for an unknown id.
  std::optional<TaskStatus::Kind> update_task_progress(std::string_view id, float progress);
  // Take the task out of the pending queue, finish it and push it to the history.
  std::optional<Task> complete_task(std::string_view id, std::optional<std::string> result);
  std::optional<Task> fail_task(std::string_view id, std::string message);
  // Puts the task at the front of the history, dropping the oldest beyond the bound.
  void push_history(Task task);
  // A task that a cancel ended while its work had in fact finished (a download
  // whose file was already in place) is recorded completed after all, where it
  // stands in the history. None unless it is there, cancelled.
  std::optional<Task> complete_cancelled_task(std::string_view id, std::optional<std::string> result);

  // Moves the task from the pending queue into the empty current slot as Running.
  std::optional<Task> take_task_into_current(std::string_view id);
  // Completes the slot's task if it has the id (running or paused), empties the slot.
  std::optional<Task> complete_current_task(std::string_view id, std::string result);
  // Pause and resume act on the slot's task, or on a task started in place in the
  // pending queue (a pending one is refused as an invalid transition).
  TaskQueueStatus pause_task_by_id(std::string_view id);
  TaskQueueStatus resume_task_by_id(std::string_view id);
  // The slot's task or a task of the pending queue; the history is not searched.
  TaskQueueStatus cancel_task_by_id(std::string_view id);

  // Search order: current slot, pending queue, history (newest first).
  std::optional<TaskStatus> find_task_status(std::string_view id) const;
  std::optional<Task> find_task(std::string_view id) const;
  std::optional<Task> peek_current_task() const;
  // The slot's task (if any), then the pending queue front to back.
  std::vector<Task> list_pending() const;
  std::vector<Task> list_history() const;
  std::vector<Task> list_all() const;
  QueueStats queue_stats() const;

  void clear_pending();
  void clear_history();

 private:
  TaskQueueStatus change_status(std::string_view id, TaskStatus::Kind from, TaskStatus::Kind to, const char* refusal);

  mutable std::shared_mutex slot_lock_;
  std::optional<Task> current_task_;
  mutable std::shared_mutex pending_lock_;
  PendingTasks pending_queue_;
  mutable std::shared_mutex history_lock_;
  std::deque<Task> task_history_;
  TaskStatusCounts history_counts_;
};

// The one process-wide queue, made on first use.
TaskQueue& task_queue();

}  // namespace pelmora::data
