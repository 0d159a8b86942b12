#pragma once
// The payloads of the three events through which long-running work reports on
// its task ("task-progress", "task-completed", "task-failed"); the job lane of
// the commands sends them. Keys are in byte order.
#include <optional>
#include <string>

#include "utils/json/json.hpp"

namespace pelmora::ipc {

// {progress, status, task_id}; the progress is widened to double, null when not finite.
Json task_progress_payload(const std::string& task_id, float progress, const std::string& status);
// {result, task_id}; result null when there is none.
Json task_completed_payload(const std::string& task_id, const std::optional<std::string>& result);
// {error, task_id}.
Json task_failed_payload(const std::string& task_id, const std::string& error);

}  // namespace pelmora::ipc
