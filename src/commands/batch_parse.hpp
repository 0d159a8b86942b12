#pragma once
#include <string>
#include <vector>

#include "core/dataservices/batch_link_parser.hpp"
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// parse_zaliqo_links_batch with the given resolver: records the task, sends
// "mcp:parse-progress" and "task-progress" per link, then "task-completed" and
// "mcp:parse-complete", and answers the batch result. Once its task is
// cancelled it stops before the next link and answers "任务已取消".
ipc::Answer parse_links_batch_command(const std::vector<std::string>& links,
                                      const core::dataservices::LinkResolver& resolve);

// parse_zaliqo_links_batch: pasted links to video records, recorded as one task.
void register_batch_parse_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
