#pragma once
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// get_logs, get_log_files, clear_app_logs, open_logs_dir.
void register_logs_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
