#include <libnotify/notify.h>

#include <mutex>

#include "platform/gtk/owned.hpp"
#include "platform/plugins.hpp"
#include "utils/runtime.hpp"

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

std::string text_member(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The service call waits on D-Bus, so it runs on the blocking pool, one at a time.
void show(std::string title, std::string body, Reply reply) {
  static std::mutex mutex;
  runtime::spawn_blocking_job([title = std::move(title), body = std::move(body), reply = std::move(reply)] {
    std::lock_guard lock(mutex);
    // The service lives on the session bus; without one, say so instead of letting libnotify stumble.
    GErrorPtr bus_error;
    if (!GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(bus_error))))
      return reply({false, Json(error_text(bus_error, "no D-Bus session bus"))});
    if (!notify_is_initted() && !notify_init("Pelmora"))
      return reply({false, Json("notification service unavailable")});
    const GObjectPtr<NotifyNotification> note(notify_notification_new(title.c_str(), body.c_str(), nullptr));
    GErrorPtr error;
    if (!notify_notification_show(note.get(), out(error)))
      return reply({false, Json(error_text(error, "notification not shown"))});
    reply({true, nullptr});
  });
}

class NotificationPlugin : public Plugin {
 public:
  std::string name() const override { return "notification"; }
  std::string page_script() const override { return std::string(kNotificationScript); }
  void handle(DesktopApp&, const std::string& command, IpcRequest request) override {
    if (command == "is_permission_granted") return request.reply({true, Json(true)});
    if (command == "request_permission") return request.reply({true, Json("granted")});
    if (command != "notify")
      return request.reply({false, Json("Command plugin:notification|" + command + " not found")});
    const Json& args = request.args;
    const Json options = args.is_object() && args.contains("options") ? args["options"] : args;
    std::string title = text_member(options, "title");
    if (title.empty()) return request.reply({false, Json("plugin:notification|notify needs a `title`")});
    show(std::move(title), text_member(options, "body"), std::move(request.reply));
  }
};

}  // namespace

std::unique_ptr<Plugin> notification_plugin() { return std::make_unique<NotificationPlugin>(); }

}  // namespace pelmora::platform
