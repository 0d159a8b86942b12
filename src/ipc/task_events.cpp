/*
 * Builds each task event's payload in a SortedJson, which orders the keys itself, and converts it
 * with to_ordered, so the order of the assignments does not matter.
 */
#include "ipc/task_events.hpp"

#include <cmath>

namespace pelmora::ipc {

Json task_progress_payload(const std::string& task_id, float progress, const std::string& status) {
  SortedJson payload = SortedJson::object();
  double widened = progress;
  // JSON has no NaN or infinity, hence the null. Both branches are wrapped because the conditional
  // needs one common type.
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

}  // namespace pelmora::ipc
