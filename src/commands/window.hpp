#pragma once
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// greet, show_window, hide_to_tray, send_notification, update_tray_tooltip: all sync.
void register_window_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
