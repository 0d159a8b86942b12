// The tray item's registration with the desktop's tray host, on a private bus: a
// stand-in watcher, and an item that the test exports (or not yet) on its own
// connection, as the indicator library does on the app's.
#include "platform/gtk/tray_registration.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

#include "support/desktop_session.hpp"
#include "support/eventually.hpp"
#include "support/fake_desktop_services.hpp"

namespace pelmora::testing {
namespace {

using platform::TrayRegistration;
using State = TrayRegistration::State;

constexpr const char* kItemPath = "/org/ayatana/NotificationItem/pelmora_main";

constexpr const char* kItemXml = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Id" type="s" access="read"/>
  </interface>
</node>)XML";

GVariant* item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
  return g_variant_new_string("pelmora-main");
}

const GDBusInterfaceVTable kItemVTable = {nullptr, item_property, nullptr, {}};

// Counts the calls that reach the item's path, exported or not (on the bus's thread).
GDBusMessage* count_item_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
      g_strcmp0(g_dbus_message_get_path(message), kItemPath) == 0)
    ++*static_cast<std::atomic<int>*>(data);
  return message;
}

class TrayRegistrationTest : public ::testing::Test {
 protected:
  TrayRegistrationTest() {
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        bus_.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) {
      std::string text = error->message;
      g_error_free(error);
      throw std::runtime_error("cannot join the test bus: " + text);
    }
    filter_ = g_dbus_connection_add_filter(connection_, count_item_calls, &item_calls_, nullptr);
  }

  ~TrayRegistrationTest() override {
    registration_.reset();
    if (item_) g_dbus_connection_unregister_object(connection_, item_);
    g_dbus_connection_remove_filter(connection_, filter_);
    g_object_unref(connection_);
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  void start_desktop(DesktopServicesOptions options = {}) {
    desktop_ = std::make_unique<FakeDesktopServices>(bus_.address(), options);
  }

  void export_item() {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    item_ = g_dbus_connection_register_object(connection_, kItemPath, info->interfaces[0], &kItemVTable, nullptr,
                                              nullptr, nullptr);
    g_dbus_node_info_unref(info);
    ASSERT_NE(item_, 0u);
  }

  void start_registration() { registration_ = std::make_unique<TrayRegistration>(connection_, kItemPath); }

  // Runs this thread's main context (which serves the registration and the item)
  // until `done` holds.
  bool run_until(const std::function<bool()>& done) {
    return eventually(
        [&] {
          while (g_main_context_iteration(context_, FALSE)) {
          }
          return done();
        },
        kStateDeadline, std::chrono::milliseconds(5));
  }
  bool reaches(State state) {
    return run_until([&] { return registration_->state() == state; });
  }

  TrayItemAddress own_item() const { return {g_dbus_connection_get_unique_name(connection_), kItemPath}; }

  // The watcher's registrations, as "bus name + path".
  std::vector<std::string> registered() const {
    std::vector<std::string> out;
    for (const auto& item : desktop_->items()) out.push_back(item.bus_name + item.path);
    return out;
  }
  std::string own() const { return own_item().bus_name + own_item().path; }

  SessionBus bus_;
  std::unique_ptr<FakeDesktopServices> desktop_;
  GMainContext* context_ = g_main_context_new();
  GDBusConnection* connection_ = nullptr;
  guint item_ = 0;
  guint filter_ = 0;
  std::atomic<int> item_calls_{0};
  std::unique_ptr<TrayRegistration> registration_;
};

// The order of a loaded start: the watcher is there before the item answers on the bus.
TEST_F(TrayRegistrationTest, AnItemThatAnswersOnlyAfterTheWatcherIsSeenIsRegisteredOnceItAnswers) {
  start_desktop();
  start_registration();
  // A second look comes only after the first found no item.
  ASSERT_TRUE(run_until([&] { return item_calls_ >= 2; }));
  EXPECT_EQ(registration_->state(), State::AwaitingItem);
  export_item();
  ASSERT_TRUE(reaches(State::Registered));
  EXPECT_EQ(registered(), std::vector<std::string>{own()});
}

// The desktop's panel starts after the app.
TEST_F(TrayRegistrationTest, AWatcherThatComesLaterGetsTheItem) {
  start_desktop({.watcher_at_start = false});
  export_item();
  start_registration();
  EXPECT_EQ(registration_->state(), State::NoWatcher);
  desktop_->start_watcher();
  ASSERT_TRUE(reaches(State::Registered));
  EXPECT_EQ(registered(), std::vector<std::string>{own()});
}

// A refusal is not asked again of the same watcher; a watcher that comes back is asked.
TEST_F(TrayRegistrationTest, ARefusedItemIsRegisteredWhenTheWatcherComesBack) {
  start_desktop({.refused_registrations = 1});
  export_item();
  start_registration();
  ASSERT_TRUE(reaches(State::Failed));
  EXPECT_TRUE(registered().empty());

  desktop_->stop_watcher();
  ASSERT_TRUE(reaches(State::NoWatcher));
  desktop_->start_watcher();
  ASSERT_TRUE(reaches(State::Registered));
  EXPECT_EQ(registered(), std::vector<std::string>{own()});
}

// When the indicator library did register the item, the watcher is not asked again.
TEST_F(TrayRegistrationTest, AnItemTheWatcherListsAlreadyIsNotRegisteredTwice) {
  start_desktop();
  export_item();
  GVariant* reply = g_dbus_connection_call_sync(connection_, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                                                g_variant_new("(s)", kItemPath), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                                                nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);

  start_registration();
  ASSERT_TRUE(reaches(State::Registered));
  EXPECT_EQ(registered(), std::vector<std::string>{own()});
}

}  // namespace
}  // namespace pelmora::testing
