#include "ipc/task_events.hpp"

#include <cmath>

#include "ipc/events.hpp"

namespace pelmora::ipc {

Json task_progress_payload(const std::string& task_id, float progress, const std::string& status) {
  SortedJson payload = SortedJson::object();
  double widened = progress;
  payload["progress"] = std::isfinite(widened) ? SortedJson(widened) : SortedJson(nullptr);
  payload["status"] = status;
  payload["task_id"] = task_id;
  return to_ordered(payload);
}

Json task_completed_payload(const std::string& task_id, const std::optional<std::string>& result) {
  SortedJson payload = SortedJson::object();
  payload["result"] = result ? SortedJson(*result) : SortedJson(nullptr);
  payload["task_id"] = task_id;
  return to_ordered(payload);
}

Json task_failed_payload(const std::string& task_id, const std::string& error) {
  SortedJson payload = SortedJson::object();
  payload["error"] = error;
  payload["task_id"] = task_id;
  return to_ordered(payload);
}

void emit_task_progress(const std::string& task_id, float progress, const std::string& status) {
  try {
    emit_event("task-progress", task_progress_payload(task_id, progress, status));
  } catch (...) {
  }
}

void emit_task_completed(const std::string& task_id, const std::optional<std::string>& result) {
  try {
    emit_event("task-completed", task_completed_payload(task_id, result));
  } catch (...) {
  }
}

void emit_task_failed(const std::string& task_id, const std::string& error) {
  try {
    emit_event("task-failed", task_failed_payload(task_id, error));
  } catch (...) {
  }
}

}  // namespace pelmora::ipc
