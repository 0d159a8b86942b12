/*
 * Builds the tray through the shell and turns a clicked menu id into calls on the shell or the
 * caller's callbacks. The ids in init_tray and in handle_menu_event must stay the same strings. A
 * process-wide flag, set atomically, lets a single init_tray call through.
 */
#include "core/tray/tray.hpp"

#include <atomic>

namespace pelmora::core::tray {
namespace {

std::atomic<bool>& tray_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace

Result<void> init_tray(platform::Shell& shell) {
  if (tray_flag().exchange(true)) return err(std::string("托盘已初始化"));
  platform::TrayOptions tray;
  tray.id = kTrayId;
  tray.tooltip = kProductName;
  tray.menu = {
      {"show", "显示主窗口", false},
      {"tasks", "任务队列", false},
      {"", "", true},
      {"quit", "退出", false},
  };
  return shell.create_tray(tray);
}

void handle_menu_event(platform::Shell& shell, const std::string& item_id, const Navigate& navigate,
                       const Quit& quit) {
  if (item_id == "tasks") {
    navigate(kTasksRoute);
    show_main_window(shell);
  } else if (item_id == "show") {
    show_main_window(shell);
  } else if (item_id == "quit") {
    // The closure holds the shell by reference and may run later, so the shell must outlive it.
    quit([&shell] { shell.exit_now(0); });
  }
}

void show_main_window(platform::Shell& shell) { shell.show_window(kMainWindowLabel); }

void hide_main_window(platform::Shell& shell) { shell.hide_window(kMainWindowLabel); }

void set_tray_tooltip(platform::Shell& shell, const std::string& tooltip) { shell.set_tray_tooltip(kTrayId, tooltip); }

}  // namespace pelmora::core::tray
