/*
 * Runs a tray watcher and a notification service on a D-Bus connection served from its own thread,
 * and calls into the tray items that register there. The constructor starts that thread and blocks
 * until serve() reports a connection or a failure. From then on the handlers append to lists that
 * the waiting calls read, with one mutex guarding the lists and one condition variable announcing
 * each append. Client calls leave from the test's thread over the same connection and hold no lock
 * while they wait for a reply.
 */
#include "support/fake_desktop_services.hpp"

#include <gio/gio.h>

#include <chrono>
#include <stdexcept>

#include "support/eventually.hpp"

namespace pelmora::testing {

// Shared by the serving thread and the test's thread. The context and loop exist before the thread
// starts, and the connection is written once before `ready` is set, so later reads of these
// pointers take no lock; the lists and the refusal count change only under the mutex once the
// thread runs.
struct FakeDesktopServices::State {
  std::mutex mutex;
  std::condition_variable changed;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* connection = nullptr;
  // Also set when the start failed, so that the constructor wakes and can report `failure`.
  bool ready = false;
  bool watcher_at_start = true;
  // With 2 here, the first two registrations are answered with "host busy" and the third is
  // recorded.
  int refusals_left = 0;
  std::string failure;
  std::vector<TrayItemAddress> items;
  std::vector<ShownNotification> notifications;
};

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls against these signatures before it invokes on_method, so the
// unpacking formats there must agree with them. The order of the two interfaces matters too:
// serve() picks them by index.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)XML";

// Handles both interfaces and tells calls apart by method name alone. It runs on the serving
// thread, so whatever it shares with the test's thread is touched under the mutex.
void on_method(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar* interface,
               const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* state = static_cast<FakeDesktopServices::State*>(data);
  const std::string name = method;
  if (name == "RegisterStatusNotifierItem") {
    {
      // The lock ends with this block, so an accepted registration sends its reply and signal
      // without holding it.
      std::lock_guard lock(state->mutex);
      if (state->refusals_left > 0) {
        --state->refusals_left;
        g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "host busy");
        return;
      }
    }
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    TrayItemAddress item;
    // An item may register with an object path or with a bus name. "/org/x/Item" sent by ":1.7"
    // becomes {":1.7", "/org/x/Item"}, while the name "org.x.Item" gets the default path
    // "/StatusNotifierItem".
    if (service[0] == '/') {
      item = {sender, service};
    } else {
      item = {service, "/StatusNotifierItem"};
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", interface,
                                  "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", (item.bus_name + item.path).c_str()), nullptr);
    // Recorded last, so a test woken by wait_for_item() knows that the reply and the signal have
    // already been handed to the connection.
    std::lock_guard lock(state->mutex);
    state->items.push_back(item);
    state->changed.notify_all();
  } else if (name == "RegisterStatusNotifierHost" || name == "CloseNotification") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "Notify") {
    const gchar *app_name = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    // The format has to cover the whole signature; the null destinations skip the actions, hints
    // and timeout. `replaces` is read only to keep the positions right: a replacing notification
    // is appended like a new one, and the id returned is 1 each time.
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces, &icon, &summary, &body, nullptr, nullptr,
                  nullptr);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    std::lock_guard lock(state->mutex);
    state->notifications.push_back({app_name, summary, body});
    state->changed.notify_all();
  } else if (name == "GetCapabilities") {
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tests", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no %s", method);
  }
}

// GDBus takes over the returned value; a null return must come with `error` set, as on the last
// path.
GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                          GError** error, gpointer data) {
  auto* state = static_cast<FakeDesktopServices::State*>(data);
  const std::string name = property;
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  if (name == "RegisteredStatusNotifierItems") {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    std::lock_guard lock(state->mutex);
    // Joins name and path exactly as the registration signal does, for example
    // ":1.7/StatusNotifierItem", so both sources give an item the same text.
    for (const auto& item : state->items) g_variant_builder_add(&builder, "s", (item.bus_name + item.path).c_str());
    return g_variant_builder_end(&builder);
  }
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no %s", property);
  return nullptr;
}

// There is no setter because the declared properties are all read-only.
const GDBusInterfaceVTable kVTable = {on_method, on_get_property, nullptr, {}};

// Body of the serving thread. The context is pushed before anything is registered because GDBus
// delivers an object's calls to the context that was the thread's default at registration; without
// it the loop below would never see them.
void serve(std::shared_ptr<FakeDesktopServices::State> state, std::string address) {
  g_main_context_push_thread_default(state->context);
  GError* error = nullptr;
  // Opens a connection of its own instead of the process's shared one. The message bus flag makes
  // GDBus perform the Hello exchange, which the bus requires before it accepts other calls.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GDBusNodeInfo* info = connection ? g_dbus_node_info_new_for_xml(kIntrospection, &error) : nullptr;
  if (info) {
    // Both objects are exported before any name is requested, so a client that sees a name appear
    // finds its object already there. The handlers get a raw state pointer, which this thread's
    // shared_ptr keeps valid while the loop runs.
    g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", info->interfaces[0], &kVTable, state.get(),
                                      nullptr, &error);
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", info->interfaces[1], &kVTable,
                                      state.get(), nullptr, &error);
    for (const char* bus_name : {kWatcherName, "org.freedesktop.Notifications"}) {
      // Only the name is held back; the object is exported all the same, so start_watcher() has
      // nothing to do but claim the name.
      if (!state->watcher_at_start && std::string(bus_name) == kWatcherName) continue;
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", bus_name, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
      if (reply) g_variant_unref(reply);
    }
    g_dbus_node_info_unref(info);
  }
  {
    // Publishes the outcome in one step under the lock; the message is copied because the error is
    // freed just below.
    std::lock_guard lock(state->mutex);
    state->connection = connection;
    if (error) state->failure = error->message;
    state->ready = true;
    state->changed.notify_all();
  }
  if (error) g_error_free(error);
  g_main_loop_run(state->loop);
  g_main_context_pop_thread_default(state->context);
}

// Blocks for up to 30 seconds and throws with the method's name in front of the bus error. The
// caller owns the reply and must unref it. No reply type is given to GDBus, so the caller's
// unpacking format must match what the peer sends.
GVariant* call(GDBusConnection* connection, const std::string& bus_name, const std::string& path, const char* interface,
               const char* method, GVariant* args) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection, bus_name.c_str(), path.c_str(), interface, method, args,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
  if (!reply) {
    std::string text = error ? error->message : "call failed";
    if (error) g_error_free(error);
    throw std::runtime_error(std::string(method) + ": " + text);
  }
  return reply;
}

// Flattens a dbusmenu layout depth first, each parent before its children. The root has id 0 and
// is left out, but its children are walked: a root holding 1 and 2, where 2 holds 3, gives 1, 2,
// 3.
void read_entries(GVariant* node, std::vector<MenuEntryView>& out) {
  gint32 id = 0;
  GVariant* props = nullptr;
  GVariant* children = nullptr;
  g_variant_get(node, "(i@a{sv}@av)", &id, &props, &children);
  if (id != 0) {
    MenuEntryView entry;
    entry.id = id;
    const gchar* text = nullptr;
    // A failed lookup leaves the field's default in place, which suits dbusmenu: properties at
    // their default value may be omitted, so an entry without "visible" counts as visible.
    if (g_variant_lookup(props, "label", "&s", &text)) entry.label = text;
    if (g_variant_lookup(props, "type", "&s", &text)) entry.type = text;
    gboolean flag = TRUE;
    if (g_variant_lookup(props, "visible", "b", &flag)) entry.visible = flag;
    if (g_variant_lookup(props, "enabled", "b", &flag)) entry.enabled = flag;
    out.push_back(entry);
  }
  GVariantIter iter;
  g_variant_iter_init(&iter, children);
  GVariant* child = nullptr;
  // Unwraps the variant around each child and hands over a reference, hence the unref on each
  // turn.
  while (g_variant_iter_next(&iter, "v", &child)) {
    read_entries(child, out);
    g_variant_unref(child);
  }
  g_variant_unref(props);
  g_variant_unref(children);
}

}  // namespace

FakeDesktopServices::FakeDesktopServices(const std::string& bus_address, DesktopServicesOptions options)
    : state_(std::make_shared<State>()) {
  // The options go in before the thread exists, so serve() can read them without the lock.
  state_->watcher_at_start = options.watcher_at_start;
  state_->refusals_left = options.refused_registrations;
  state_->context = g_main_context_new();
  state_->loop = g_main_loop_new(state_->context, FALSE);
  thread_ = std::thread(serve, state_, bus_address);
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->ready; });
  if (!state_->failure.empty() || !state_->connection)
    throw std::runtime_error("fake desktop services: " + state_->failure);
}

FakeDesktopServices::~FakeDesktopServices() {
  // The thread uses the loop and context until it ends, so they are released only after the join.
  g_main_loop_quit(state_->loop);
  thread_.join();
  if (state_->connection) g_object_unref(state_->connection);
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->context);
}

// Returns at once if an item is already recorded. The item is not consumed: later calls give the
// same one until stop_watcher() clears the list.
std::optional<TrayItemAddress> FakeDesktopServices::wait_for_item(int seconds) {
  std::unique_lock lock(state_->mutex);
  if (!state_->changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return !state_->items.empty(); }))
    return std::nullopt;
  return state_->items.front();
}

// Notifications are never cleared, so a second call returns the first one again rather than
// waiting for another.
std::optional<ShownNotification> FakeDesktopServices::wait_for_notification(int seconds) {
  std::unique_lock lock(state_->mutex);
  if (!state_->changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return !state_->notifications.empty(); }))
    return std::nullopt;
  return state_->notifications.front();
}

std::vector<TrayItemAddress> FakeDesktopServices::items() {
  std::lock_guard lock(state_->mutex);
  return state_->items;
}

// Flag 4 asks the bus not to queue the request, so a name held elsewhere is refused at once. Only
// 1 means newly acquired; calling this while the watcher already has its name gives 4 and throws
// as well.
void FakeDesktopServices::start_watcher() {
  GVariant* reply = call(state_->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "RequestName", g_variant_new("(su)", kWatcherName, 4u));
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  if (result != 1) throw std::runtime_error("the watcher's name is taken");
}

void FakeDesktopServices::stop_watcher() {
  g_variant_unref(call(state_->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "ReleaseName", g_variant_new("(s)", kWatcherName)));
  std::lock_guard lock(state_->mutex);
  state_->items.clear();  // a host that ends forgets its items
}

// Meant for properties holding a string, an object path or a signature, the types
// g_variant_get_string accepts. Throws when the item does not answer.
std::string FakeDesktopServices::item_text_property(const TrayItemAddress& item, const std::string& name) {
  GVariant* reply = call(state_->connection, item.bus_name, item.path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()));
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string text = g_variant_get_string(value, nullptr);  // also reads object paths
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

std::string FakeDesktopServices::item_menu_path(const TrayItemAddress& item) {
  return item_text_property(item, "Menu");
}

std::vector<MenuEntryView> FakeDesktopServices::menu(const TrayItemAddress& item) {
  const gchar* no_properties[] = {nullptr};
  // Asks for the layout from the root (0) to unlimited depth (-1); an empty name list requests
  // every property.
  GVariant* reply = call(state_->connection, item.bus_name, item_menu_path(item), "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii^as)", 0, -1, no_properties));
  guint32 revision = 0;
  GVariant* layout = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
  std::vector<MenuEntryView> out;
  read_entries(layout, out);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return out;
}

// A failed call counts as an empty menu, since the item may register before its menu is exported;
// waiting for 0 entries is therefore met by a failure too. The count must match exactly, and the
// limit is checked only between tries, so a slow call can outlast it.
std::vector<MenuEntryView> FakeDesktopServices::wait_for_menu(const TrayItemAddress& item, std::size_t entries,
                                                              int seconds) {
  std::vector<MenuEntryView> shown;
  eventually(
      [&] {
        try {
          shown = menu(item);
        } catch (const std::exception&) {
          shown.clear();
        }
        return shown.size() == entries;
      },
      std::chrono::seconds(seconds), std::chrono::milliseconds(50));
  return shown;
}

void FakeDesktopServices::click(const TrayItemAddress& item, int entry_id, bool wait_for_reply) {
  // With no callback GDBus marks the message as needing no reply, so an app that quits on the
  // click causes no error here. Looking up the menu path is still a blocking call and needs the
  // app to be running.
  if (!wait_for_reply) {
    g_dbus_connection_call(state_->connection, item.bus_name.c_str(), item_menu_path(item).c_str(),
                           "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", entry_id, "clicked", g_variant_new_int32(0), 0u), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    return;
  }
  GVariant* reply = call(state_->connection, item.bus_name, item_menu_path(item), "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", entry_id, "clicked", g_variant_new_int32(0), 0u));
  g_variant_unref(reply);
}

}  // namespace pelmora::testing
