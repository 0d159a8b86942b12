#include "app/setup_app.hpp"

#include <cstdio>
#include <string>

#include "core/tray.hpp"

namespace pelmora::app {
namespace {

void print_line(const std::string& text) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void setup_app(AppHandle& app) {
  // 1. The data layer starts on the blocking pool and is not awaited; the job
  //    reports its own failure. (Wired here once the settings store exists.)

  // 2. The tray; without one the app still runs and ends through the window.
  if (auto tray = core::init_tray(app); !tray) print_line("系统托盘初始化失败: " + tray.error());

  // 3. The two local Python services. (Wired here once their launcher exists.)

  // 4. Window corners: the window manager decides them on Linux; nothing to ask.

  // 5. Every menu event goes to the tray's menu handler.
  app.on_menu_event(core::menu_event_listener);
}

}  // namespace pelmora::app
