/*
 * Puts the process-wide task queue within the page's reach: adding tasks, steering them, asking
 * after them and clearing lists. Adding, looking up and clearing go straight to the queue, whereas
 * pause, resume and cancel go through the job registry. Tasks leave here as TaskInfo records,
 * never as the queue's own Task. The same cancel path also serves callers outside the command
 * table, through the two functions after the handlers.
 */
#include "commands/task_queue.hpp"

#include "commands/job_registry.hpp"
#include "data/task_queue.hpp"
#include "data/task_queue_records.hpp"
#include "ipc/records/task_records.hpp"

namespace pelmora::commands {
namespace {

using data::Task;
using data::TaskType;
using ipc::Answer;
using ipc::Call;

// Fetched at each use, so the handlers hold no queue state of their own.
data::TaskQueue& queue() { return data::task_queue(); }

// The four add commands end here. They differ only in the task type they build, and each answers
// what add_task returns.
Answer added(TaskType type) { return Json(queue().add_task(std::move(type))); }

// Gives the steering commands one form of answer: null when the change was made, otherwise the
// error's text, such as for a change that was refused.
Answer state_change(const data::TaskQueueStatus& status) {
  if (!status) return err(status.error().text());
  return Json(nullptr);
}

// No task stays an empty optional and is encoded as such, so get_task_info with an unknown id and
// get_current_task with nothing current do not fail.
std::optional<data::TaskInfo> info_of(std::optional<Task> task) {
  if (!task) return std::nullopt;
  return data::task_to_info(std::move(*task));
}

// Keeps the order of the list it is given: tasks A, B, C become the infos of A, B, C, and an empty
// list becomes an empty array. The tasks are moved from, which is why they are taken by value.
Json infos_of(std::vector<Task> tasks) {
  std::vector<data::TaskInfo> infos;
  infos.reserve(tasks.size());
  for (auto& task : tasks) infos.push_back(data::task_to_info(std::move(task)));
  return ipc::to_json(infos);
}

Answer add_transcription_task(const Call& call) {
  PELMORA_TRY(auto video_path, call.args.path("videoPath"));
  PELMORA_TRY(auto video_name, call.args.text("videoName"));
  return added(TaskType::VideoTranscription{std::move(video_path), std::move(video_name)});
}

Answer add_link_parsing_task(const Call& call) {
  PELMORA_TRY(auto links, call.args.texts("links"));
  // All links go into one task: a call with five links adds one entry to the queue, not five.
  return added(TaskType::LinkParsing{std::move(links)});
}

Answer add_download_task(const Call& call) {
  PELMORA_TRY(auto url, call.args.text("url"));
  PELMORA_TRY(auto output_path, call.args.path("outputPath"));
  PELMORA_TRY(auto video_name, call.args.text("videoName"));
  return added(TaskType::VideoDownload{std::move(url), std::move(output_path), std::move(video_name)});
}

Answer add_analysis_task(const Call& call) {
  PELMORA_TRY(auto content, call.args.text("content"));
  PELMORA_TRY(auto video_id, call.args.text("videoId"));
  return added(TaskType::AiAnalysis{std::move(content), std::move(video_id)});
}

// Pause, resume and cancel reach the work of a job that runs, not only its record.
Answer pause_task(const Call& call) {
  PELMORA_TRY(auto id, call.args.text("taskId"));
  return state_change(job_registry().pause_task(id));
}

Answer resume_task(const Call& call) {
  PELMORA_TRY(auto id, call.args.text("taskId"));
  return state_change(job_registry().resume_task(id));
}

Answer cancel_task(const Call& call) {
  PELMORA_TRY(auto id, call.args.text("taskId"));
  // Shares cancel_queue_task with cancel_running_tasks, so a change to cancelling belongs there
  // and reaches both.
  return state_change(cancel_queue_task(id));
}

Answer get_task_status(const Call& call) {
  PELMORA_TRY(auto id, call.args.text("taskId"));
  // An id the queue does not find is answered with null, not an error, so the page must expect
  // both a text and null.
  if (auto status = queue().find_task_status(id)) return Json(data::status_text(*status));
  return Json(nullptr);
}

Answer get_task_info(const Call& call) {
  PELMORA_TRY(auto id, call.args.text("taskId"));
  return ipc::to_json(info_of(queue().find_task(id)));
}

Answer list_pending_tasks(const Call&) { return infos_of(queue().list_pending()); }
Answer list_task_history(const Call&) { return infos_of(queue().list_history()); }
Answer list_all_tasks(const Call&) { return infos_of(queue().list_all()); }
Answer get_queue_stats(const Call&) { return ipc::to_json(queue().queue_stats()); }
Answer get_current_task(const Call&) { return ipc::to_json(info_of(queue().peek_current_task())); }

Answer clear_task_history(const Call&) {
  queue().clear_history();
  return Json(nullptr);
}

Answer clear_pending_tasks(const Call&) {
  queue().clear_pending();
  return Json(nullptr);
}

}  // namespace

// Goes to the registry rather than the queue, because a running job has to be stopped along with
// its record.
data::TaskQueueStatus cancel_queue_task(std::string_view id) { return job_registry().cancel_task(id); }

std::vector<std::string> cancel_running_tasks() {
  std::vector<std::string> cancelled;
  // The pending list is expected to hold running and paused tasks beside the waiting ones, so the
  // status decides. With A running, B waiting and C paused, A and C are cancelled and B is left
  // alone; the answer is A, C. If A ends before its turn, its cancel fails and the answer is just
  // C.
  for (const Task& task : queue().list_pending()) {
    const auto kind = task.status.kind;
    if (kind != data::TaskStatus::Kind::Running && kind != data::TaskStatus::Kind::Paused) continue;
    // A task that ended meanwhile is no longer there to cancel.
    if (cancel_queue_task(task.id)) cancelled.push_back(task.id);
  }
  // Holds the tasks whose cancel was accepted; their jobs may still be winding down, so a caller
  // that needs them stopped must wait for that itself.
  return cancelled;
}

void register_task_queue_commands(ipc::Dispatcher& d) {
  using ipc::CommandKind;
  d.add("add_transcription_task", CommandKind::Quick, add_transcription_task);
  d.add("add_link_parsing_task", CommandKind::Quick, add_link_parsing_task);
  d.add("add_download_task", CommandKind::Quick, add_download_task);
  d.add("add_analysis_task", CommandKind::Quick, add_analysis_task);
  d.add("pause_task", CommandKind::Quick, pause_task);
  d.add("resume_task", CommandKind::Quick, resume_task);
  d.add("cancel_task", CommandKind::Quick, cancel_task);
  d.add("get_task_status", CommandKind::Quick, get_task_status);
  d.add("get_task_info", CommandKind::Quick, get_task_info);
  d.add("list_pending_tasks", CommandKind::Quick, list_pending_tasks);
  d.add("list_task_history", CommandKind::Quick, list_task_history);
  d.add("list_all_tasks", CommandKind::Quick, list_all_tasks);
  d.add("get_queue_stats", CommandKind::Quick, get_queue_stats);
  d.add("get_current_task", CommandKind::Quick, get_current_task);
  d.add("clear_task_history", CommandKind::Quick, clear_task_history);
  d.add("clear_pending_tasks", CommandKind::Quick, clear_pending_tasks);
}

}  // namespace pelmora::commands
