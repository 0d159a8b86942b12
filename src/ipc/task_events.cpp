#include "ipc/task_events.hpp"

#include <cmath>

#include "ipc/events.hpp"
#include "utils/json.hpp"

namespace pelmora::ipc {
namespace {

void send(const char* name, const SortedJson& payload) {
  try {
    emit_event(name, to_ordered(payload));
  } catch (...) {
    // The work that reports goes on whether or not the page heard it.
  }
}

}  // namespace

void emit_task_progress(const std::string& task_id, float progress, const std::string& status) {
  SortedJson payload = SortedJson::object();
  double widened = progress;
  payload["progress"] = std::isfinite(widened) ? SortedJson(widened) : SortedJson(nullptr);
  payload["status"] = status;
  payload["task_id"] = task_id;
  send("task-progress", payload);
}

void emit_task_completed(const std::string& task_id, const std::optional<std::string>& result) {
  SortedJson payload = SortedJson::object();
  payload["result"] = result ? SortedJson(*result) : SortedJson(nullptr);
  payload["task_id"] = task_id;
  send("task-completed", payload);
}

void emit_task_failed(const std::string& task_id, const std::string& error) {
  SortedJson payload = SortedJson::object();
  payload["error"] = error;
  payload["task_id"] = task_id;
  send("task-failed", payload);
}

}  // namespace pelmora::ipc
