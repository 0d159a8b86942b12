#include "commands/window.hpp"

#include "app/app_handle.hpp"
#include "core/tray.hpp"

namespace pelmora::commands {

using ipc::Answer;
using ipc::Call;
using ipc::CommandKind;

void register_window_commands(ipc::Dispatcher& d) {
  d.add("greet", CommandKind::Sync, [](const Call& call) -> Answer {
    PELMORA_TRY(std::string name, call.args.text("name"));
    return Json("你好，" + name + "！欢迎使用Pelmora！");
  });
  d.add("show_window", CommandKind::Sync, [](const Call& call) -> Answer {
    if (call.app) core::show_main_window(*call.app);
    return Json(nullptr);
  });
  d.add("hide_to_tray", CommandKind::Sync, [](const Call& call) -> Answer {
    if (call.app) core::hide_main_window(*call.app);
    return Json(nullptr);
  });
  d.add("send_notification", CommandKind::Sync, [](const Call& call) -> Answer {
    PELMORA_TRY(std::string title, call.args.text("title"));
    PELMORA_TRY(std::string body, call.args.text("body"));
    if (call.app) core::emit_notification(*call.app, title, body);
    return Json(nullptr);
  });
  d.add("update_tray_tooltip", CommandKind::Sync, [](const Call& call) -> Answer {
    PELMORA_TRY(std::string tooltip, call.args.text("tooltip"));
    if (call.app) core::set_tray_tooltip(*call.app, tooltip);
    return Json(nullptr);
  });
}

}  // namespace pelmora::commands
