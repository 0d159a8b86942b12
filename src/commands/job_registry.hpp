#pragma once
// The long jobs under way, found by the queue tasks they record: each job's
// cancel flag and pause gate. The task commands reach a job's work through it;
// quitting cancels every job.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "data/task_queue.hpp"
#include "utils/system/cancel_flag.hpp"

namespace pelmora::commands {

// One job: the flag its work checks, the gate it waits at while paused, and the
// queue tasks it has open. A cancel or pause of any of its tasks acts on all of them.
class JobControl {
 public:
  const CancelFlag& cancel_flag() const { return cancel_; }
  bool cancelled() const { return cancel_.cancelled(); }
  // Waits while the job is paused; false once it is cancelled.
  bool hold() const;

 private:
  friend class JobRegistry;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  CancelFlag cancel_;
  bool paused_ = false;
  bool settled_ = false;  // the job has ended: no cancel or pause reaches it any more
  std::vector<std::string> open_tasks_;
};

class JobRegistry {
 public:
  std::shared_ptr<JobControl> open_job();
  // The job ends: its tasks are forgotten. Its last outcomes come first.
  void close_job(const std::shared_ptr<JobControl>& job);

  // Starts the job's added task (into the current slot when asked and free, else
  // in place), as one step with the task commands: a task of a paused job starts
  // paused, one of a cancelled job is cancelled at once (answer false), and a
  // task that is gone before its start (cancelled meanwhile) cancels the job.
  bool begin_task(const std::shared_ptr<JobControl>& job, const std::string& task_id, bool into_current_slot);
  // Ends the job's task with `finish` (complete or fail it) unless the job was
  // cancelled; then the task is cancelled in the queue and false comes back.
  template <class Finish>
  bool end_task(JobControl& job, const std::string& task_id, Finish&& finish) {
    std::lock_guard lock(job.mutex_);
    forget_task_locked(job, task_id);
    if (job.cancel_.cancelled()) {
      (void)queue_.cancel_task_by_id(task_id);
      return false;
    }
    finish(queue_);
    return true;
  }

  // Ends the job's task with `finish` even when the job was cancelled: its work
  // was done before the cancel could stop it.
  template <class Finish>
  void settle_task(JobControl& job, const std::string& task_id, Finish&& finish) {
    std::lock_guard lock(job.mutex_);
    forget_task_locked(job, task_id);
    finish(queue_);
  }

  // The task commands: the queue's change, and with it the job's when the task
  // belongs to one that runs.
  data::TaskQueueStatus cancel_task(std::string_view task_id);
  data::TaskQueueStatus pause_task(std::string_view task_id);
  data::TaskQueueStatus resume_task(std::string_view task_id);

  // Cancels every job under way (quitting); answers how many there were.
  std::size_t cancel_all();
  bool any_running() const;

  explicit JobRegistry(data::TaskQueue& queue) : queue_(queue) {}

 private:
  std::shared_ptr<JobControl> job_of(std::string_view task_id) const;
  void forget_task_locked(JobControl& job, const std::string& task_id);
  // With the job's lock held: the flag, the gate and every open task in the queue.
  void cancel_locked(JobControl& job, std::string_view already_cancelled);
  data::TaskQueueStatus set_paused(std::string_view task_id, bool paused);

  data::TaskQueue& queue_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<JobControl>> jobs_;
  std::map<std::string, std::weak_ptr<JobControl>, std::less<>> by_task_;
};

// The one process-wide registry, over the process-wide task queue.
JobRegistry& job_registry();

}  // namespace pelmora::commands
