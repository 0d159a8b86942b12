#include "app/setup_app.hpp"

#include <cstdlib>
#include <memory>
#include <string>

#include "app/data_layer.hpp"
#include "commands/window.hpp"
#include "core/services/sidecar_manager.hpp"
#include "core/tray/tray.hpp"
#include "ipc/event_names.hpp"
#include "ipc/window_events.hpp"
#include "utils/files/known_folders.hpp"
#include "utils/log/stderr_line.hpp"
#include "utils/system/runtime.hpp"

namespace pelmora::app {

void setup_app(ipc::AppHandle& app) {
  // 1. The data layer opens on the blocking pool; the window does not wait for it
  //    and the job reports its own failure.
  runtime::spawn_blocking_job(data_layer_init_job);

  // 2. The tray; without one the app still runs and ends through the window.
  if (auto tray = core::tray::init_tray(app); !tray) print_error_line("系统托盘初始化失败: " + tray.error());

  // 3. The two local Python services, started and left alone. Without the
  //    program's own folder there are no resources to run: the app ends here. A
  //    service whose port is taken is named to the person once the page listens.
  auto port_taken = [&app](const core::services::PortConflict& conflict) {
    app.emit(ipc::kServicePortTakenEvent,
             ipc::service_port_taken_payload(conflict.service, conflict.port, conflict.message));
  };
  if (auto started = core::services::start_sidecars(executable_path(), port_taken); !started) {
    print_error_line(started.error());
    std::exit(101);
  }

  // 4. Window corners: the window manager decides them on Linux; nothing to ask.

  // 5. Every menu event goes to the tray's menu handler. The tray's 退出 and
  //    closing the window share one quit question.
  auto quit = std::make_shared<commands::QuitQuestion>(commands::app_quit_steps(app));
  app.on_menu_event(
      [quit](ipc::AppHandle& handle, const std::string& id) { commands::menu_event_listener(handle, id, *quit); });
  app.on_close_requested(
      [quit](ipc::AppHandle& handle, const std::string&) { return commands::close_request_listener(handle, *quit); });
}

}  // namespace pelmora::app
