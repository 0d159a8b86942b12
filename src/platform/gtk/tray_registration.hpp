#pragma once
// Makes sure the desktop's tray host (its org.kde.StatusNotifierWatcher) knows our
// tray item: each time the watcher appears, once the item answers on the bus, the
// item is registered unless the watcher lists it already.
//
// The indicator library registers the item itself, but only through a watcher
// proxy it makes when it sees the watcher appear; on a loaded start it can see
// the watcher before it has its own bus connection, make no proxy and never
// register, and it gives up for good when its registration call fails. Either
// way the item is on the bus and no tray shows it.
#include <gio/gio.h>

#include <memory>
#include <string>

namespace pelmora::platform {

class TrayRegistration {
 public:
  enum class State {
    NoWatcher,     // no tray host on the bus
    AwaitingItem,  // the watcher is there; the item does not answer yet
    Registering,   // asking the watcher
    Registered,    // the watcher has the item
    Failed,        // the watcher refused it, or the item never answered; tried again when the watcher reappears
  };

  // On the thread whose default main context serves `connection`'s callbacks (the
  // main thread in the app). `item_path`: where the item is exported on `connection`.
  TrayRegistration(GDBusConnection* connection, std::string item_path);
  ~TrayRegistration();
  TrayRegistration(const TrayRegistration&) = delete;
  TrayRegistration& operator=(const TrayRegistration&) = delete;

  State state() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace pelmora::platform
