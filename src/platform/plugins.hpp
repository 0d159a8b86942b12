#pragma once
// The plug-ins the start-up registers, in its order: dialog, opener, file system,
// notification. Each answers "plugin:<name>|<command>" calls the grants allow.
#include <memory>

#include "platform/desktop_app.hpp"

namespace pelmora::platform {

// open (files or a folder, filters), save (filters, default name), ask / confirm / message.
std::unique_ptr<Plugin> dialog_plugin();
// open_url: addresses within the opener's scope (the manifest's URL patterns) go
// to the system's handler; its page script hands links with target "_blank" (or
// clicked with Ctrl or Shift) to it.
std::unique_ptr<Plugin> opener_plugin();
// The file commands check every path against the plug-in's scope first; the
// app's scope is empty, so no call touches a file.
std::unique_ptr<Plugin> fs_plugin();
// notify through the desktop's notification service; its page script provides
// window.Notification. A missing service fails the call, never the app.
std::unique_ptr<Plugin> notification_plugin();

}  // namespace pelmora::platform
