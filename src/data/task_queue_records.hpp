#pragma once
// Tasks as the page sees them: flat records with texts for type, status and times.
#include <optional>
#include <string>
#include <vector>

#include "data/task_queue.hpp"

namespace pelmora::data {

struct TaskInfo {
  std::string id;
  std::string description;
  std::string task_type;
  std::string status;
  float progress = 0;
  std::string created_at;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> error;  // the message of a failed task only
  std::optional<std::string> result;
};

std::string task_description(const TaskType& type);
TaskInfo task_to_info(Task task);

}  // namespace pelmora::data
