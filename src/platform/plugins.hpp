#pragma once
// The plug-ins the start-up registers, in its order: dialog, opener, file system,
// notification. Each answers "plugin:<name>|<command>" calls the grants allow.
#include <memory>

#include "platform/desktop_app.hpp"

namespace pelmora::platform {

// open (files or a folder, filters), save (filters, default name), ask / confirm / message.
std::unique_ptr<Plugin> dialog_plugin();
// open_url for http, https, mailto and tel in the system's handler; its page script
// hands such links with target "_blank" (or clicked with Ctrl or Shift) to it.
std::unique_ptr<Plugin> opener_plugin();
// No file command is needed by the page yet: every call is answered as unknown.
std::unique_ptr<Plugin> fs_plugin();
// notify through the desktop's notification service; its page script provides
// window.Notification. A missing service fails the call, never the app.
std::unique_ptr<Plugin> notification_plugin();

}  // namespace pelmora::platform
