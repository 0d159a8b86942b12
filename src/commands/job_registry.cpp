#include "commands/job_registry.hpp"

#include <algorithm>

namespace pelmora::commands {

// Locks: a job's lock may be held while the registry's is taken, never the
// other way round; the queue's locks come last.

bool JobControl::hold() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !paused_ || cancel_.cancelled(); });
  return !cancel_.cancelled();
}

std::shared_ptr<JobControl> JobRegistry::open_job() {
  auto job = std::make_shared<JobControl>();
  std::lock_guard lock(mutex_);
  jobs_.push_back(job);
  return job;
}

void JobRegistry::close_job(const std::shared_ptr<JobControl>& job) {
  std::vector<std::string> tasks;
  {
    std::lock_guard job_lock(job->mutex_);
    job->settled_ = true;
    tasks = std::exchange(job->open_tasks_, {});
  }
  std::lock_guard lock(mutex_);
  for (const auto& task : tasks) by_task_.erase(task);
  jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
}

bool JobRegistry::begin_task(const std::shared_ptr<JobControl>& job, const std::string& task_id,
                             bool into_current_slot) {
  std::lock_guard job_lock(job->mutex_);
  // With the slot taken by another job's task, this one runs where it stands.
  const bool started = (into_current_slot && queue_.take_task_into_current(task_id)) || queue_.start_task(task_id);
  // A task cancelled (or cleared) between its adding and its start takes its job along.
  if (!started && !job->cancel_.cancelled()) cancel_locked(*job, task_id);
  if (job->cancel_.cancelled()) {
    (void)queue_.cancel_task_by_id(task_id);
    return false;
  }
  if (job->paused_) (void)queue_.pause_task_by_id(task_id);
  job->open_tasks_.push_back(task_id);
  std::lock_guard lock(mutex_);
  by_task_[task_id] = job;
  return true;
}

void JobRegistry::forget_task_locked(JobControl& job, const std::string& task_id) {
  job.open_tasks_.erase(std::remove(job.open_tasks_.begin(), job.open_tasks_.end(), task_id), job.open_tasks_.end());
  std::lock_guard lock(mutex_);
  by_task_.erase(task_id);
}

std::shared_ptr<JobControl> JobRegistry::job_of(std::string_view task_id) const {
  std::lock_guard lock(mutex_);
  auto it = by_task_.find(task_id);
  return it == by_task_.end() ? nullptr : it->second.lock();
}

void JobRegistry::cancel_locked(JobControl& job, std::string_view already_cancelled) {
  job.cancel_.cancel();
  job.paused_ = false;
  for (const auto& task : job.open_tasks_)
    if (task != already_cancelled) (void)queue_.cancel_task_by_id(task);
  job.changed_.notify_all();
}

data::TaskQueueStatus JobRegistry::cancel_task(std::string_view task_id) {
  auto job = job_of(task_id);
  if (!job) return queue_.cancel_task_by_id(task_id);
  std::lock_guard job_lock(job->mutex_);
  auto status = queue_.cancel_task_by_id(task_id);
  if (status && !job->settled_) cancel_locked(*job, task_id);
  return status;
}

data::TaskQueueStatus JobRegistry::pause_task(std::string_view task_id) { return set_paused(task_id, true); }

data::TaskQueueStatus JobRegistry::resume_task(std::string_view task_id) { return set_paused(task_id, false); }

// The task asked for first, then the job's other open tasks, so that the whole job
// holds or goes on together. A cancelled job is never paused again.
data::TaskQueueStatus JobRegistry::set_paused(std::string_view task_id, bool paused) {
  const auto apply = [&](std::string_view id) {
    return paused ? queue_.pause_task_by_id(id) : queue_.resume_task_by_id(id);
  };
  auto job = job_of(task_id);
  if (!job) return apply(task_id);
  std::lock_guard job_lock(job->mutex_);
  auto status = apply(task_id);
  if (!status || job->settled_ || (paused && job->cancel_.cancelled())) return status;
  job->paused_ = paused;
  for (const auto& task : job->open_tasks_)
    if (task != task_id) (void)apply(task);
  if (!paused) job->changed_.notify_all();
  return status;
}

std::size_t JobRegistry::cancel_all() {
  std::vector<std::shared_ptr<JobControl>> jobs;
  {
    std::lock_guard lock(mutex_);
    jobs = jobs_;
  }
  std::size_t cancelled = 0;
  for (const auto& job : jobs) {
    std::lock_guard job_lock(job->mutex_);
    if (job->settled_ || job->cancel_.cancelled()) continue;
    cancel_locked(*job, {});
    ++cancelled;
  }
  return cancelled;
}

bool JobRegistry::any_running() const {
  std::lock_guard lock(mutex_);
  return !jobs_.empty();
}

JobRegistry& job_registry() {
  static JobRegistry registry(data::task_queue());
  return registry;
}

}  // namespace pelmora::commands
