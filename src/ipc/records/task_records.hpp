#pragma once
// Tasks and queue counts as the page sees them: keys in declared order.
#include <optional>
#include <vector>

#include "data/task_queue.hpp"
#include "data/task_queue_records.hpp"
#include "utils/json/json.hpp"

namespace pelmora::ipc {

Json to_json(const data::TaskInfo& info);
Json to_json(const std::vector<data::TaskInfo>& infos);
// The task, or null.
Json to_json(const std::optional<data::TaskInfo>& info);
Json to_json(const data::QueueStats& stats);

}  // namespace pelmora::ipc
