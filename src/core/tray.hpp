#pragma once
// The shell around the main window and the tray icon: the tray with its menu,
// the menu's actions, showing and hiding the window, the "notification" event.
#include <string>

#include "app/app_handle.hpp"
#include "utils/result.hpp"

namespace pelmora::core {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kTrayId = "main";

// Creates the tray icon once per process; a second call fails with "托盘已初始化".
Result<void> init_tray(app::AppHandle& app);

// The application-wide menu listener: passes every menu event on.
void menu_event_listener(app::AppHandle& app, const std::string& item_id);
// `show`: the window; `tasks`: "navigate" "/tasks" to the pages, then the window;
// `quit`: the process ends at once with code 0; anything else: nothing.
void handle_menu_event(app::AppHandle& app, const std::string& item_id);

void show_main_window(app::AppHandle& app);
void hide_main_window(app::AppHandle& app);
// The app event "notification" with {body, title}.
void emit_notification(app::AppHandle& app, const std::string& title, const std::string& body);
void set_tray_tooltip(app::AppHandle& app, const std::string& tooltip);

}  // namespace pelmora::core
