/*
 * Flattens a task into a record whose type, status and times are texts, with a description made
 * from the task's own data. Times not yet set stay absent.
 */
#include "data/task_queue_records.hpp"

#include <variant>

namespace pelmora::data {
namespace {

std::optional<std::string> optional_time(const std::optional<SystemTime>& time) {
  if (time) return rfc3339_utc(*time);
  return std::nullopt;
}

}  // namespace

std::string task_description(const TaskType& type) {
  if (auto* t = std::get_if<TaskType::VideoTranscription>(&type.value)) return "转写视频: " + t->video_name;
  if (auto* t = std::get_if<TaskType::LinkParsing>(&type.value))
    return "解析链接: " + std::to_string(t->links.size()) + " 个";
  if (auto* t = std::get_if<TaskType::VideoDownload>(&type.value)) return "下载视频: " + t->video_name;
  // The one alternative left after the three tests; a new task type would also end up here unless
  // it gets its own test above.
  return "AI 分析";
}

// Takes the task by value, so its strings can be moved into the record.
TaskInfo task_to_info(Task task) {
  TaskInfo info;
  info.id = std::move(task.id);
  info.description = task_description(task.task_type);
  info.task_type = task_type_text(task.task_type);
  info.status = status_text(task.status);
  info.progress = task.progress;
  info.created_at = rfc3339_utc(task.created_at);
  info.started_at = optional_time(task.started_at);
  info.completed_at = optional_time(task.completed_at);
  if (task.status.kind == TaskStatus::Kind::Failed) info.error = std::move(task.status.error);
  info.result = std::move(task.result);
  return info;
}

}  // namespace pelmora::data
