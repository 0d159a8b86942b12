/*
 * Guards the tray's creation with a process-wide flag and turns menu ids into window, page and
 * exit calls on the app handle. The ids init_tray gives the menu are the strings handle_menu_event
 * compares, so a renamed id must change in both. No other state is kept here.
 */
#include "core/tray.hpp"

#include <atomic>

namespace pelmora::core {
namespace {

std::atomic<bool>& tray_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace

Result<void> init_tray(app::AppHandle& app) {
  // exchange sets the flag and returns its old value in one step, so of two simultaneous calls
  // just one goes on.
  if (tray_flag().exchange(true)) return err(std::string("托盘已初始化"));
  app::TrayDefinition tray;
  tray.id = kTrayId;
  tray.tooltip = "Pelmora";
  tray.menu = {
      {"show", "显示主窗口", false},
      {"tasks", "任务队列", false},
      {"", "", true},
      {"quit", "退出", false},
  };
  return app.create_tray(tray);
}

void menu_event_listener(app::AppHandle& app, const std::string& item_id) { handle_menu_event(app, item_id); }

void handle_menu_event(app::AppHandle& app, const std::string& item_id) {
  if (item_id == "tasks") {
    // Emitted first, so the page change is already requested when the window is shown.
    app.emit("navigate", Json("/tasks"));
    show_main_window(app);
  } else if (item_id == "show") {
    show_main_window(app);
  } else if (item_id == "quit") {
    app.exit_now(0);
  }
}

void show_main_window(app::AppHandle& app) { app.show_window(kMainWindowLabel); }

void hide_main_window(app::AppHandle& app) { app.hide_window(kMainWindowLabel); }

void emit_notification(app::AppHandle& app, const std::string& title, const std::string& body) {
  Json payload = Json::object();
  payload["body"] = body;
  payload["title"] = title;
  app.emit("notification", payload);
}

void set_tray_tooltip(app::AppHandle& app, const std::string& tooltip) { app.set_tray_tooltip(kTrayId, tooltip); }

}  // namespace pelmora::core
