#pragma once
// The sixteen task-queue commands: thin layers over the process-wide queue.
#include <string_view>

#include "data/task_queue.hpp"
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// What `cancel_task` does with its task.
data::TaskQueueStatus cancel_queue_task(std::string_view id);
// Cancels every running and paused task the way `cancel_task` does; answers their ids.
std::vector<std::string> cancel_running_tasks();

void register_task_queue_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
