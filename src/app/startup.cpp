#include "app/startup.hpp"

#include "platform/glib_log_bridge.hpp"
#include "utils/files/key_file.hpp"
#include "utils/files/paths.hpp"
#include "utils/log/log_writer.hpp"
#include "utils/log/logger.hpp"
#include "utils/log/stderr_line.hpp"

namespace pelmora::app {

void prepare_process() {
  if (auto paths = app_paths(); !paths) print_error_line("路径管理器初始化失败: " + paths.error().text());
  auto first_run = init_first_run();
  if (!first_run) print_error_line("首次运行初始化失败: " + first_run.error().text());
  log::init_logger();
  // GLib, GTK and WebKit report through the same file once it exists.
  if (log::active_writer()) platform::route_glib_logging();
  // Reported here rather than by the first-run step, which runs before the log exists.
  if (first_run && *first_run) log::info("首次运行初始化完成");
  if (auto keys = app_config_folder()) tidy_key_folder(*keys);
}

}  // namespace pelmora::app
