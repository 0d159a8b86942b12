#pragma once
// IPC handlers of media processing and export.
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

void register_video_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
