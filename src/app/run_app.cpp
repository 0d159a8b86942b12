#include "app/run_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/desktop_app_handle.hpp"
#include "app/fatal.hpp"
#include "app/headless_invoke.hpp"
#include "app/manifest_thread.hpp"
#include "app/setup_app.hpp"
#include "app/startup.hpp"
#include "app/webview_folder.hpp"
#include "calls/command_call.hpp"
#include "commands/register_all.hpp"
#include "core/services/sidecar_manager.hpp"
#include "ipc/events.hpp"
#include "platform/desktop_app.hpp"
#include "platform/plugins.hpp"
#include "platform/single_instance.hpp"
#include "utils/log/stderr_line.hpp"

namespace pelmora::app {
namespace {

// The handle exists only once the app is built; the hooks installed before that reach it here.
struct HandleSlot {
  std::shared_ptr<DesktopAppHandle> handle;
};

// One copy of the window app per user: a later start brings the running copy's
// window forward and ends with 0. Without a usable lock the app runs anyway.
std::unique_ptr<platform::InstanceLock> claim_the_only_copy() {
  auto folder = platform::instance_folder();
  auto claimed = folder ? platform::claim_instance(*folder) : Result<platform::ClaimedInstance>(err(folder.error()));
  if (!claimed) {
    print_error_line("无法确认是否已有 Pelmora 在运行: " + claimed.error());
    return nullptr;
  }
  if (claimed->claim == platform::InstanceClaim::First) return std::move(claimed->lock);
  print_error_line(claimed->came_forward ? "Pelmora 已在运行，已显示它的窗口" : "Pelmora 已在运行，但它没有应答");
  std::fflush(nullptr);
  std::_Exit(0);
}

[[noreturn]] void run_desktop(std::shared_ptr<platform::AppDriver> driver) {
  // 0. Before anything of this run touches the user's data or the services' ports.
  const std::unique_ptr<platform::InstanceLock> only_copy = claim_the_only_copy();

  // 1-3. Paths, first run, logging.
  prepare_process();

  // 4. The web view's profile folder, exported before the web view exists.
  if (!export_webview_user_data_folder())
    fatal_startup_error(std::string("failed to set the environment variable ") + kWebViewFolderVariable);

  // 5. Plug-ins, in this order.
  platform::AppBuilder builder;
  builder.plugin(platform::dialog_plugin())
      .plugin(platform::opener_plugin())
      .plugin(platform::fs_plugin())
      .plugin(platform::notification_plugin());

  // 6. The command handler, the set-up hook and a test executable's driver.
  auto shell = std::make_shared<HandleSlot>();
  builder.invoke_handler(
      [shell](calls::CommandCall call) { commands::command_table().invoke(std::move(call), shell->handle); });
  builder.setup([shell](platform::DesktopApp&) { setup_app(*shell->handle); });
  builder.driver(std::move(driver));

  // 7. The manifest, on its own thread.
  platform::AppManifest manifest = build_manifest_on_thread();

  // 8. Build.
  auto built = builder.build(std::move(manifest));
  if (!built) fatal_startup_error("error while running application: " + built.error());
  std::shared_ptr<platform::DesktopApp> app = *built;
  shell->handle = std::make_shared<DesktopAppHandle>(app);
  ipc::set_event_sink(std::make_shared<WindowEventSink>(app));
  if (only_copy) only_copy->serve([app] { app->show_window("main"); });

  // 9. The event loop; the window opens first, then the set-up hook runs.
  auto code = app->run();
  if (!code) fatal_startup_error("Failed to setup app: " + code.error());
  // The services end with the app.
  core::services::stop_sidecars();
  // Worker threads may still be busy: end without running static destructors under them.
  std::fflush(nullptr);
  std::_Exit(*code);
}

}  // namespace

int run_app(int argc, char** argv, std::shared_ptr<platform::AppDriver> driver, const SubsystemSettings& settings) {
  install_subsystem_settings(settings);
  if (argc >= 3 && std::strcmp(argv[1], "--invoke") == 0)
    return run_headless_invoke(std::vector<std::string>(argv + 2, argv + argc));
  run_desktop(std::move(driver));
}

}  // namespace pelmora::app
