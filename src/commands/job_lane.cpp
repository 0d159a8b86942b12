/*
 * Connects a running job to the task queue, the job registry and the page. The constructor opens
 * the job and the destructor closes it; between them a task is begun, reports progress and is
 * ended once. The endings below go through the registry first and send their event only if it
 * agrees, so a cancelled job's task is not announced as completed or failed.
 */
#include "commands/job_lane.hpp"

#include "data/task_queue.hpp"
#include "ipc/event_names.hpp"
#include "ipc/task_events.hpp"

namespace pelmora::commands {

// registry_ must stay declared before job_ in the class: members are initialised in that order,
// and job_ needs the registry.
JobLane::JobLane() : registry_(job_registry()), job_(registry_.open_job()) {}

JobLane::~JobLane() { registry_.close_job(job_); }

std::string JobLane::begin_task(data::TaskType type, Start start) {
  std::string id = data::task_queue().add_task(std::move(type));
  (void)registry_.begin_task(job_, id, start == Start::IntoCurrentSlot);
  // The id is returned even when the task was cancelled before its start; the job's cancel flag is
  // set by then, and the work learns of it there.
  return id;
}

void JobLane::progress(const std::string& task_id, float progress) const {
  auto status = data::task_queue().update_task_progress(task_id, progress);
  if (!status) return;
  const std::string shown = data::status_text(data::TaskStatus{*status, {}});
  emit(ipc::kTaskProgressEvent, [&] { return ipc::task_progress_payload(task_id, progress, shown); });
}

bool JobLane::complete(const std::string& task_id, const std::optional<std::string>& result) {
  if (!registry_.end_task(*job_, task_id, [&](data::TaskQueue& queue) { queue.complete_task(task_id, result); }))
    return false;
  emit(ipc::kTaskCompletedEvent, [&] { return ipc::task_completed_payload(task_id, result); });
  return true;
}

bool JobLane::complete_current(const std::string& task_id, const std::string& recorded,
                               const std::string& announced) {
  // Runs inside end_task with the job's lock held, so no cancel can come between the check and the
  // completion. It must not call the registry for this job, as that mutex is not recursive.
  auto finish = [&](data::TaskQueue& queue) {
    // A task that found the slot taken ran in place.
    if (!queue.complete_current_task(task_id, recorded)) queue.complete_task(task_id, recorded);
  };
  if (!registry_.end_task(*job_, task_id, finish)) return false;
  emit(ipc::kTaskCompletedEvent, [&] { return ipc::task_completed_payload(task_id, announced); });
  return true;
}

bool JobLane::fail(const std::string& task_id, const std::string& error) {
  if (!registry_.end_task(*job_, task_id, [&](data::TaskQueue& queue) { queue.fail_task(task_id, error); }))
    return false;
  emit(ipc::kTaskFailedEvent, [&] { return ipc::task_failed_payload(task_id, error); });
  return true;
}

}  // namespace pelmora::commands
