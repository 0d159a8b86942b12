/*
 * Connects the tray menu, the closing of the window and a few page commands to the tray helpers
 * and the app's events. Both ways of quitting hand QuitQuestion a callback that ends the app,
 * instead of ending it directly.
 */
#include "commands/window.hpp"

#include "core/tray/tray.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/event_names.hpp"
#include "ipc/window_events.hpp"

namespace pelmora::commands {

// The tray code decides which callback an item needs: a route becomes a JSON string in the
// navigate event, and an ending is moved into the quit question.
void menu_event_listener(ipc::AppHandle& app, const std::string& item_id, QuitQuestion& quit) {
  core::tray::handle_menu_event(
      app, item_id, [&app](std::string_view route) { app.emit(ipc::kNavigateEvent, Json(route)); },
      [&quit](std::function<void()> end) { quit.request(std::move(end)); });
}

// The answer is false in every case; the exit with code 0 happens only when the quit question runs
// the callback. That callback refers to the app, which must still exist then.
bool close_request_listener(ipc::AppHandle& app, QuitQuestion& quit) {
  quit.request([&app] { app.request_exit(0); });
  return false;
}

void emit_notification(ipc::AppHandle& app, const std::string& title, const std::string& body) {
  app.emit(ipc::kNotificationEvent, ipc::notification_payload(title, body));
}

using ipc::Answer;
using ipc::Call;
using ipc::CommandKind;

void register_window_commands(ipc::Dispatcher& d) {
  d.add("greet", CommandKind::Sync, [](const Call& call) -> Answer {
    PELMORA_TRY(std::string name, call.args.text("name"));
    return Json("你好，" + name + "！欢迎使用Pelmora！");
  });
  d.add("show_window", CommandKind::Sync, [](const Call& call) -> Answer {
    // Without an app there is no window to show, and the command still answers null.
    if (call.app) core::tray::show_main_window(*call.app);
    return Json(nullptr);
  });
  d.add("hide_to_tray", CommandKind::Sync, [](const Call& call) -> Answer {
    if (call.app) core::tray::hide_main_window(*call.app);
    return Json(nullptr);
  });
  d.add("send_notification", CommandKind::Sync, [](const Call& call) -> Answer {
    PELMORA_TRY(std::string title, call.args.text("title"));
    PELMORA_TRY(std::string body, call.args.text("body"));
    // The arguments are read first, so a bad title or body is an error even when there is no app.
    if (call.app) emit_notification(*call.app, title, body);
    return Json(nullptr);
  });
  d.add("update_tray_tooltip", CommandKind::Sync, [](const Call& call) -> Answer {
    PELMORA_TRY(std::string tooltip, call.args.text("tooltip"));
    if (call.app) core::tray::set_tray_tooltip(*call.app, tooltip);
    return Json(nullptr);
  });
}

}  // namespace pelmora::commands
