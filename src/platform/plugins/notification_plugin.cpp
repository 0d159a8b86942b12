/*
 * Gives the page a Notification class that forwards title and body to the handler here, which
 * shows them on the desktop through libnotify. Permission queries are answered at once, while a
 * notify request moves its respond callback into a job on the blocking pool, so the page's promise
 * settles only after the service has answered. Jobs share libnotify's process-wide state and take
 * turns on one mutex.
 */
#include <libnotify/notify.h>

#include <mutex>

#include "platform/gtk/owned.hpp"
#include "platform/plugins.hpp"
#include "utils/system/runtime.hpp"

namespace pelmora::platform {
namespace {

constexpr std::string_view kNotificationScript = R"JS((() => {
  const notify = (options) => window.__PELMORA__.invoke("plugin:notification|notify", { options });
  class Notification {
    constructor(title, options = {}) {
      this.title = String(title);
      this.body = options.body === undefined ? "" : String(options.body);
      notify({ title: this.title, body: this.body }).catch((e) => console.error(e));
    }
    static get permission() { return "granted"; }
    static requestPermission() { return Promise.resolve("granted"); }
    close() {}
  }
  Object.defineProperty(window, "Notification", { value: Notification, configurable: true, writable: true });
})();
)JS";

// A non-object, a missing key and a non-string value all give an empty string, so {"title": 5} is
// refused by handle just like an absent title.
std::string text_member(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The service call waits on D-Bus, so it runs on the blocking pool, one at a time.
void show(std::string title, std::string body, calls::Respond respond) {
  static std::mutex mutex;
  runtime::spawn_blocking_job([title = std::move(title), body = std::move(body), respond = std::move(respond)] {
    // Held across the init check as well as the call, since two jobs could otherwise both find
    // libnotify uninitialised. A failed init is tried again by the next notification.
    std::lock_guard lock(mutex);
    // The service lives on the session bus; without one, say so instead of letting libnotify stumble.
    GErrorPtr bus_error;
    if (!GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(bus_error))))
      return respond(err(error_text(bus_error, "no D-Bus session bus")));
    if (!notify_is_initted() && !notify_init("Pelmora")) return respond(err("notification service unavailable"));
    const GObjectPtr<NotifyNotification> note(notify_notification_new(title.c_str(), body.c_str(), nullptr));
    GErrorPtr error;
    if (!notify_notification_show(note.get(), out(error)))
      return respond(err(error_text(error, "notification not shown")));
    respond(Json());
  });
}

class NotificationPlugin : public Plugin {
 public:
  std::string name() const override { return "notification"; }
  std::string page_script() const override { return std::string(kNotificationScript); }
  void handle(DesktopApp&, const std::string& command, calls::CommandCall call) override {
    if (command == "is_permission_granted") return call.respond(Json(true));
    if (command == "request_permission") return call.respond(Json("granted"));
    if (command != "notify") return call.respond(err(calls::command_not_found_text(call.command)));
    const Json& args = call.args;
    // Accepts the page script's wrapped form {"options": {"title": "Hi"}} and the flat form
    // {"title": "Hi"}.
    const Json options = args.is_object() && args.contains("options") ? args["options"] : args;
    std::string title = text_member(options, "title");
    if (title.empty()) return call.respond(err("plugin:notification|notify needs a `title`"));
    // The callback is moved away here, so call must not respond after this line; an absent body is
    // shown as empty text.
    show(std::move(title), text_member(options, "body"), std::move(call.respond));
  }
};

}  // namespace

std::unique_ptr<Plugin> notification_plugin() { return std::make_unique<NotificationPlugin>(); }

}  // namespace pelmora::platform
