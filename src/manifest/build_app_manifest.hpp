#pragma once
// The application's fixed self-description: identity, package information, the
// one window "main", where its page comes from, the embedded page files, the
// grants of the framework's commands and the default icon.
#include <cstdint>
#include <span>

#include "platform/app_manifest.hpp"
#include "utils/system/app_identity.hpp"

namespace pelmora::manifest {

// The development server's address.
inline constexpr const char* kDevServerUrl = "http://127.0.0.1:1420/";

// Pure data assembly from constants; the asset bytes are referenced, not copied.
// The development server's address and the package version are parsed here: a
// failure throws (there is no partial manifest), which ends the start-up with 101.
platform::AppManifest build_app_manifest();

// 32 x 32 RGBA, rows top to bottom.
std::span<const std::uint8_t> default_icon_rgba();

}  // namespace pelmora::manifest
