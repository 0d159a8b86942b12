#pragma once
// Stand-ins for the desktop's tray host (org.kde.StatusNotifierWatcher) and
// notification service (org.freedesktop.Notifications) on a test session bus,
// served from a thread of their own; plus the client calls a test needs to read
// and click a tray item's menu over dbusmenu.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelmora::testing {

struct TrayItemAddress {
  std::string bus_name;
  std::string path;
};

struct MenuEntryView {
  int id = 0;
  std::string label;
  std::string type;  // "separator" or empty
  bool visible = true;
  bool enabled = true;
};

struct ShownNotification {
  std::string app_name;
  std::string summary;
  std::string body;
};

struct DesktopServicesOptions {
  // Whether the tray host is on the bus from the start; else it comes with start_watcher().
  bool watcher_at_start = true;
  // How many item registrations the watcher refuses first, as a busy host may.
  int refused_registrations = 0;
};

class FakeDesktopServices {
 public:
  explicit FakeDesktopServices(const std::string& bus_address, DesktopServicesOptions options = {});
  ~FakeDesktopServices();
  FakeDesktopServices(const FakeDesktopServices&) = delete;
  FakeDesktopServices& operator=(const FakeDesktopServices&) = delete;

  // The first item that registered; waits up to `seconds`.
  std::optional<TrayItemAddress> wait_for_item(int seconds);
  std::optional<ShownNotification> wait_for_notification(int seconds);
  // Every registration the watcher took, in order.
  std::vector<TrayItemAddress> items();

  // The tray host's watcher takes its bus name, or gives it up and forgets its items
  // (the desktop's panel starts or ends); each returns once the bus has done it.
  void start_watcher();
  void stop_watcher();

  // Client calls on the same bus.
  std::string item_text_property(const TrayItemAddress& item, const std::string& name);
  std::string item_menu_path(const TrayItemAddress& item);
  std::vector<MenuEntryView> menu(const TrayItemAddress& item);
  // The menu once it holds `entries` entries (it is exported on its own, after
  // the item registers); what it held last when `seconds` pass first.
  std::vector<MenuEntryView> wait_for_menu(const TrayItemAddress& item, std::size_t entries, int seconds);
  // Clicks a menu entry; without waiting for the reply when the click ends the app.
  void click(const TrayItemAddress& item, int entry_id, bool wait_for_reply = true);

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace pelmora::testing
