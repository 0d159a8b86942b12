#pragma once
#include <string>

#include "commands/quit_question.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// The application-wide menu listener: the tray's menu items, with "navigate"
// sent to the pages for the task item; 退出 goes through the quit question.
void menu_event_listener(ipc::AppHandle& app, const std::string& item_id, QuitQuestion& quit);
// Closing the window ends the app as `exit_app` does, through the quit question;
// the window stays until then.
bool close_request_listener(ipc::AppHandle& app, QuitQuestion& quit);
// The app event "notification" with {body, title}.
void emit_notification(ipc::AppHandle& app, const std::string& title, const std::string& body);

// greet, show_window, hide_to_tray, send_notification, update_tray_tooltip: all sync.
void register_window_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
