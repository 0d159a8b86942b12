#include "platform/gtk/tray_registration.hpp"

#include <algorithm>

#include "platform/gtk/owned.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::platform {

using State = TrayRegistration::State;

struct TrayRegistration::Core {
  ~Core() {
    g_object_unref(connection);
    g_main_context_unref(context);
  }
  GDBusConnection* connection = nullptr;
  std::string item_path;
  GMainContext* context = nullptr;  // where the pauses run, as the calls' answers do
  guint watch = 0;
  std::string watcher;              // the watcher's unique name while it is there
  GCancellable* pending = nullptr;  // the calls made for the present watcher
  GSource* pause = nullptr;         // before the next look for the item
  int looks = 0;
  State state = State::NoWatcher;
};

namespace {

using Core = TrayRegistration::Core;
// What a call or a pause holds: the registration may be gone when it ends.
using CoreRef = std::weak_ptr<Core>;

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// The library exports the item once it has its own bus connection, which comes
// from a worker thread: the item is looked for again after a pause that doubles
// up to a second, for about two minutes in all.
constexpr guint kFirstPauseMs = 50;
constexpr guint kLongestPauseMs = 1000;
constexpr int kMostLooks = 125;

void free_ref(gpointer data) { delete static_cast<CoreRef*>(data); }

// The registration a call was made for, unless it is gone; frees the handle.
std::shared_ptr<Core> take(gpointer data) {
  auto* ref = static_cast<CoreRef*>(data);
  std::shared_ptr<Core> core = ref->lock();
  delete ref;
  return core;
}

// Ends the calls and the pause of the watcher that was there.
void stop(Core& core) {
  if (core.pending) {
    g_cancellable_cancel(core.pending);
    g_object_unref(core.pending);
    core.pending = nullptr;
  }
  if (core.pause) {
    g_source_destroy(core.pause);
    g_source_unref(core.pause);
    core.pause = nullptr;
  }
}

void call(const std::shared_ptr<Core>& core, const char* bus_name, const char* path, const char* interface,
          const char* method, GVariant* args, int timeout_ms, GAsyncReadyCallback done) {
  g_dbus_connection_call(core->connection, bus_name, path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
                         timeout_ms, core->pending, done, new CoreRef(core));
}

// The answer of a call made for the present watcher; false when the watcher has
// changed since (the call was cancelled) or the registration is gone.
bool finish(GObject* source, GAsyncResult* result, gpointer data, std::shared_ptr<Core>& core, GVariantPtr& reply,
            GErrorPtr& error) {
  reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
  core = take(data);
  return core && !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

std::string own_item(const Core& core) {
  const gchar* unique = g_dbus_connection_get_unique_name(core.connection);
  return std::string(unique ? unique : "") + core.item_path;
}

void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  std::shared_ptr<Core> core;
  GVariantPtr reply;
  GErrorPtr error;
  if (!finish(source, result, data, core, reply, error)) return;
  if (reply) {
    core->state = State::Registered;
    return;
  }
  core->state = State::Failed;
  log::warn("the tray host refused the tray item: {}", error_text(error, "no reason given"));
}

void register_item(const std::shared_ptr<Core>& core) {
  core->state = State::Registering;
  // A busy desktop may answer late; a late answer still counts.
  call(core, core->watcher.c_str(), kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
       g_variant_new("(s)", core->item_path.c_str()), G_MAXINT, on_registered);
}

bool listed(GVariant* reply, const std::string& item) {
  GVariantPtr value;
  GVariant* raw = nullptr;
  g_variant_get(reply, "(v)", &raw);
  value.reset(raw);
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING_ARRAY)) return false;
  GVariantIter iter;
  g_variant_iter_init(&iter, value.get());
  const gchar* entry = nullptr;
  while (g_variant_iter_next(&iter, "&s", &entry))
    if (item == entry) return true;
  return false;
}

void on_watcher_list(GObject* source, GAsyncResult* result, gpointer data) {
  std::shared_ptr<Core> core;
  GVariantPtr reply;
  GErrorPtr error;
  if (!finish(source, result, data, core, reply, error)) return;
  // A watcher that cannot list its items may still take ours.
  if (reply && listed(reply.get(), own_item(*core)))
    core->state = State::Registered;
  else
    register_item(core);
}

void look_for_item(const std::shared_ptr<Core>& core);

gboolean on_pause_over(gpointer data) {
  std::shared_ptr<Core> core = static_cast<CoreRef*>(data)->lock();
  if (!core) return G_SOURCE_REMOVE;
  g_source_unref(core->pause);
  core->pause = nullptr;
  look_for_item(core);
  return G_SOURCE_REMOVE;
}

void look_again_later(const std::shared_ptr<Core>& core) {
  if (++core->looks >= kMostLooks) {
    core->state = State::Failed;
    log::warn("the tray item {} never answered on the bus; no tray host knows it", core->item_path);
    return;
  }
  const guint pause = std::min(kLongestPauseMs, kFirstPauseMs << std::min(core->looks, 5));
  core->pause = g_timeout_source_new(pause);
  g_source_set_callback(core->pause, on_pause_over, new CoreRef(core), free_ref);
  g_source_attach(core->pause, core->context);
}

void on_item_answer(GObject* source, GAsyncResult* result, gpointer data) {
  std::shared_ptr<Core> core;
  GVariantPtr reply;
  GErrorPtr error;
  if (!finish(source, result, data, core, reply, error)) return;
  if (!reply) {
    look_again_later(core);
    return;
  }
  call(core, core->watcher.c_str(), kWatcherPath, kProperties, "Get",
       g_variant_new("(ss)", kWatcherName, "RegisteredStatusNotifierItems"), -1, on_watcher_list);
}

// Asks the item for its id, through the bus as a tray host would.
void look_for_item(const std::shared_ptr<Core>& core) {
  call(core, g_dbus_connection_get_unique_name(core->connection), core->item_path.c_str(), kProperties, "Get",
       g_variant_new("(ss)", kItemInterface, "Id"), -1, on_item_answer);
}

void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
  std::shared_ptr<Core> core = static_cast<CoreRef*>(data)->lock();
  if (!core) return;
  stop(*core);
  core->watcher = owner;
  core->pending = g_cancellable_new();
  core->looks = 0;
  core->state = State::AwaitingItem;
  look_for_item(core);
}

void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  std::shared_ptr<Core> core = static_cast<CoreRef*>(data)->lock();
  if (!core) return;
  stop(*core);
  core->watcher.clear();
  core->state = State::NoWatcher;
}

}  // namespace

TrayRegistration::TrayRegistration(GDBusConnection* connection, std::string item_path)
    : core_(std::make_shared<Core>()) {
  core_->connection = G_DBUS_CONNECTION(g_object_ref(connection));
  core_->item_path = std::move(item_path);
  core_->context = g_main_context_ref_thread_default();
  core_->watch = g_bus_watch_name_on_connection(connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                on_watcher_appeared, on_watcher_vanished, new CoreRef(core_), free_ref);
}

TrayRegistration::~TrayRegistration() {
  g_bus_unwatch_name(core_->watch);
  stop(*core_);
}

State TrayRegistration::state() const { return core_->state; }

}  // namespace pelmora::platform
