// The layer's own plug-in groups: the page's event subscriptions and its window operations.
#include "platform/gtk/app_state.hpp"

namespace pelmora::platform {
namespace {

void reject(const calls::CommandCall& call, std::string text) { call.respond(err(std::move(text))); }

// Gives null both for arguments that are not an object and for a missing key, so callers need one
// test. The pointer leads into `call.args` and must not outlive it.
const Json* member(const calls::CommandCall& call, const char* key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

// {kind "Any"} or {kind "Window", label}; a call without a target listens to any.
Result<EventTarget> event_target(const calls::CommandCall& call) {
  const Json* target = member(call, "target");
  if (!target || target->is_null()) return EventTarget::any();
  const std::string kind = target->is_object() ? target->value("kind", "") : "";
  if (kind == "Any") return EventTarget::any();
  // A kind of "Window" can only have come from an object, so looking up `label` is valid here.
  if (kind == "Window" && target->contains("label") && (*target)["label"].is_string())
    return EventTarget::window((*target)["label"].get<std::string>());
  return err("plugin:event|listen needs a `target` of kind Any, or Window with a `label`");
}

}  // namespace

// Handles subscribing and unsubscribing for the calling window's own hub. The arguments are
// checked before `listen` runs, so a rejected call leaves no subscription behind.
void handle_event_call(WebWindow& window, const std::string& command, calls::CommandCall call) {
  if (command == "listen") {
    const Json* event = member(call, "event");
    const Json* handler = member(call, "handler");
    if (!event || !event->is_string() || event->get<std::string>().empty())
      return reject(call, "plugin:event|listen needs a text `event`");
    if (!handler || !handler->is_number_unsigned())
      return reject(call, "plugin:event|listen needs a numeric `handler`");
    auto target = event_target(call);
    if (!target) return reject(call, target.error());
    auto subscribed =
        window.events.listen(event->get<std::string>(), handler->get<std::uint64_t>(), std::move(*target));
    // Answer first so the page has its id; events held for this name follow in order.
    call.respond(Json(subscribed.event_id));
    // Later subscriptions to the same name get no scripts, since the first one emptied the queue.
    for (const auto& script : subscribed.scripts) run_page_script(window, script);
    return;
  }
  if (command == "unlisten") {
    const Json* id = member(call, "eventId");
    if (!id || !id->is_number_unsigned()) return reject(call, "plugin:event|unlisten needs a numeric `eventId`");
    window.events.unlisten(static_cast<std::uint32_t>(id->get<std::uint64_t>()));
    // Removing an id that is already gone changes nothing and gets the same answer.
    call.respond(Json());
    return;
  }
  reject(call, calls::command_not_found_text(call.command));
}

// Picks the target window first, then the operation. Operations without a result of their own fall
// through to the shared empty answer at the end; the other branches return, so a call is answered
// once.
void handle_window_call(DesktopApp::Impl& app, WebWindow& caller, const std::string& command, calls::CommandCall call) {
  WebWindow* target = &caller;
  // The double-click toggle acts on the calling window; the others name theirs by `label`.
  const Json* label = command == "internal_toggle_maximize" ? nullptr : member(call, "label");
  if (label && label->is_string()) {
    target = app.window_by_label(label->get<std::string>());
    if (!target) return reject(call, "window not found: " + label->get<std::string>());
  }
  // An entry can outlast its GTK window, and the cast and calls below need a live one.
  if (!target->window) return reject(call, "window closed: " + target->config.label);
  GtkWindow* window = GTK_WINDOW(target->window);

  // The comparison yields a bool; a plain gboolean is an int and would reach the page as a number.
  if (command == "is_maximized") return call.respond(Json(gtk_window_is_maximized(window) == TRUE));
  if (command == "minimize") {
    gtk_window_iconify(window);
  } else if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    // A double click on a window of fixed size is answered as done but changes nothing; the
    // explicit `toggle_maximize` has no such check.
    if (command == "internal_toggle_maximize" && !gtk_window_get_resizable(window)) return call.respond(Json());
    if (gtk_window_is_maximized(window))
      gtk_window_unmaximize(window);
    else
      gtk_window_maximize(window);
  } else if (command == "close") {
    // This only asks for the close, as the close button does, so the answer does not mean that the
    // window is gone.
    gtk_window_close(window);
  } else if (command == "start_dragging") {
    request_move(*target);
  } else {
    return reject(call, calls::command_not_found_text(call.command));
  }
  call.respond(Json());
}

}  // namespace pelmora::platform
