#include "app/setup_app.hpp"

#include <string>

#include "app/runtime.hpp"
#include "core/sidecar_manager.hpp"
#include "core/tray.hpp"
#include "data/data_layer.hpp"
#include "utils/stderr_line.hpp"

namespace pelmora::app {

void setup_app(AppHandle& app) {
  // 1. The data layer opens on the blocking pool; the window does not wait for it
  //    and the job reports its own failure.
  runtime::spawn_blocking_job(data::data_layer_init_job);

  // 2. The tray; without one the app still runs and ends through the window.
  if (auto tray = core::init_tray(app); !tray) print_error_line("系统托盘初始化失败: " + tray.error());

  // 3. The two local Python services, started and left alone.
  sidecar::start_sidecars();

  // 4. Window corners: the window manager decides them on Linux; nothing to ask.

  // 5. Every menu event goes to the tray's menu handler.
  app.on_menu_event(core::menu_event_listener);
}

}  // namespace pelmora::app
