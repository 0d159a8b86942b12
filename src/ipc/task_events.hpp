#pragma once
// The three events through which long-running work reports on its task. Payload
// keys are in byte order; a failed emission is ignored.
#include <optional>
#include <string>

namespace pelmora::ipc {

// "task-progress" {progress, status, task_id}; the progress is widened to double.
void emit_task_progress(const std::string& task_id, float progress, const std::string& status);
// "task-completed" {result, task_id}; result null when there is none.
void emit_task_completed(const std::string& task_id, const std::optional<std::string>& result);
// "task-failed" {error, task_id}.
void emit_task_failed(const std::string& task_id, const std::string& error);

}  // namespace pelmora::ipc
