#pragma once
// The shell around the main window and the tray icon: the tray with its menu,
// the menu's actions, showing and hiding the window. Page events are the
// caller's: a menu item that needs one reports it through `navigate`.
#include <functional>
#include <string>
#include <string_view>

#include "platform/shell.hpp"
#include "utils/result.hpp"
#include "utils/system/app_identity.hpp"

namespace pelmora::core::tray {

inline constexpr const char* kTrayId = "main";
// The page route the tray's task item opens.
inline constexpr const char* kTasksRoute = "/tasks";

// Asks the pages to show a route.
using Navigate = std::function<void(std::string_view route)>;
// Decides whether the app may quit, and then quits through `end`, now or later.
using Quit = std::function<void(std::function<void()> end)>;

// Creates the tray icon once per process; a second call fails with "托盘已初始化".
Result<void> init_tray(platform::Shell& shell);

// `show`: the window; `tasks`: navigate to "/tasks", then the window; `quit`:
// once `quit` lets it, the process ends at once with code 0; anything else: nothing.
void handle_menu_event(platform::Shell& shell, const std::string& item_id, const Navigate& navigate,
                       const Quit& quit);

void show_main_window(platform::Shell& shell);
void hide_main_window(platform::Shell& shell);
void set_tray_tooltip(platform::Shell& shell, const std::string& tooltip);

}  // namespace pelmora::core::tray
