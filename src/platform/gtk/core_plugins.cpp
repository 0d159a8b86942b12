// The layer's own plug-in groups: the page's event subscriptions and its window operations.
#include "platform/gtk/app_state.hpp"

namespace pelmora::platform {
namespace {

void reject(const IpcRequest& request, const std::string& text) { request.reply(IpcReply{false, Json(text)}); }

const Json* member(const IpcRequest& request, const char* key) {
  if (!request.args.is_object()) return nullptr;
  auto it = request.args.find(key);
  return it == request.args.end() ? nullptr : &*it;
}

}  // namespace

void handle_event_call(WebWindow& window, const std::string& command, IpcRequest request) {
  if (command == "listen") {
    const Json* event = member(request, "event");
    const Json* handler = member(request, "handler");
    if (!event || !event->is_string() || event->get<std::string>().empty())
      return reject(request, "plugin:event|listen needs a text `event`");
    if (!handler || !handler->is_number_unsigned())
      return reject(request, "plugin:event|listen needs a numeric `handler`");
    auto subscribed = window.events.listen(event->get<std::string>(), handler->get<std::uint64_t>());
    // Answer first so the page has its id; events held for this name follow in order.
    request.reply(IpcReply{true, Json(subscribed.event_id)});
    for (const auto& script : subscribed.scripts) run_page_script(window, script);
    return;
  }
  if (command == "unlisten") {
    const Json* id = member(request, "eventId");
    if (!id || !id->is_number_unsigned()) return reject(request, "plugin:event|unlisten needs a numeric `eventId`");
    window.events.unlisten(static_cast<std::uint32_t>(id->get<std::uint64_t>()));
    request.reply(IpcReply{true, nullptr});
    return;
  }
  reject(request, "Command plugin:event|" + command + " not found");
}

void handle_window_call(DesktopApp::Impl& app, WebWindow& caller, const std::string& command, IpcRequest request) {
  WebWindow* target = &caller;
  if (const Json* label = member(request, "label"); label && label->is_string()) {
    target = app.window_by_label(label->get<std::string>());
    if (!target) return reject(request, "window not found: " + label->get<std::string>());
  }
  if (!target->window) return reject(request, "window closed: " + target->config.label);
  GtkWindow* window = GTK_WINDOW(target->window);

  if (command == "is_maximized") return request.reply(IpcReply{true, Json(gtk_window_is_maximized(window) == TRUE)});
  if (command == "minimize") {
    gtk_window_iconify(window);
  } else if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    if (gtk_window_is_maximized(window))
      gtk_window_unmaximize(window);
    else
      gtk_window_maximize(window);
  } else if (command == "close") {
    gtk_window_close(window);
  } else if (command == "start_dragging") {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(target->window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return reject(request, "no pointer to drag with");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
  } else {
    return reject(request, "Command plugin:window|" + command + " not found");
  }
  request.reply(IpcReply{true, nullptr});
}

}  // namespace pelmora::platform
