#pragma once
#include "platform/app_manifest.hpp"

namespace pelmora::app {

// Builds the manifest on a thread of its own with an 8 MiB stack and waits for it.
// Every failure (thread start, a fatal error while building, joining) is written to
// standard error and ends the process with code 101.
platform::AppManifest build_manifest_on_thread();

}  // namespace pelmora::app
