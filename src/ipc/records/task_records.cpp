/*
 * Turns task records and queue counts into JSON for the page. The list and optional overloads both
 * go through the single-task one, so a task has the same shape wherever it appears.
 */
#include "ipc/records/task_records.hpp"

#include "ipc/encode.hpp"

namespace pelmora::ipc {

Json to_json(const data::TaskInfo& info) {
  // Ten is the number of keys set below; a new field should raise it.
  Json out = object_with_room(10);
  out["id"] = info.id;
  out["description"] = info.description;
  out["task_type"] = info.task_type;
  out["status"] = info.status;
  out["progress"] = float_to_json(info.progress);
  out["created_at"] = info.created_at;
  out["started_at"] = to_json(info.started_at);
  out["completed_at"] = to_json(info.completed_at);
  out["error"] = to_json(info.error);
  out["result"] = to_json(info.result);
  return out;
}

Json to_json(const std::vector<data::TaskInfo>& infos) {
  // The lambda picks the single-task overload, since the bare name to_json would be ambiguous
  // here.
  return records_to_json(infos, [](const data::TaskInfo& info) { return to_json(info); });
}

Json to_json(const std::optional<data::TaskInfo>& info) {
  if (info) return to_json(*info);
  return nullptr;
}

Json to_json(const data::QueueStats& stats) {
  Json out = Json::object();
  out["pending"] = stats.pending;
  out["running"] = stats.running;
  out["completed"] = stats.completed;
  out["failed"] = stats.failed;
  out["cancelled"] = stats.cancelled;
  out["total"] = stats.total;
  return out;
}

}  // namespace pelmora::ipc
