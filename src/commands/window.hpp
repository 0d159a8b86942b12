#pragma once
#include <string>

#include "ipc/app_handle.hpp"
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// The application-wide menu listener: the tray's menu items, with "navigate"
// sent to the pages for the task item.
void menu_event_listener(ipc::AppHandle& app, const std::string& item_id);
// The app event "notification" with {body, title}.
void emit_notification(ipc::AppHandle& app, const std::string& title, const std::string& body);

// greet, show_window, hide_to_tray, send_notification, update_tray_tooltip: all sync.
void register_window_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
