#pragma once
#include "ipc/app_handle.hpp"

namespace pelmora::app {

// The set-up hook, once the main window exists: data layer (not awaited), tray,
// Python services, menu listener. Never fails; each failure is reported and skipped.
void setup_app(ipc::AppHandle& app);

}  // namespace pelmora::app
