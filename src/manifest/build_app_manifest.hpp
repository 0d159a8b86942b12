#pragma once
// The application's fixed self-description: identity, the one window "main",
// the embedded page files, the plug-in grants of that window and the default icon.
#include <cstdint>
#include <span>

#include "platform/app_manifest.hpp"

namespace pelmora::manifest {

inline constexpr const char* kProductName = "Pelmora";
inline constexpr const char* kVersion = "1.1.0";
inline constexpr const char* kIdentifier = "com.zaliqo.pelmora";
inline constexpr const char* kMainWindow = "main";

// Pure data assembly from constants; the asset bytes are referenced, not copied.
platform::AppManifest build_app_manifest();

// 32 x 32 RGBA, rows top to bottom.
std::span<const std::uint8_t> default_icon_rgba();

// The plug-in commands the page of window "main" may send.
platform::PermissionTable permission_table();

}  // namespace pelmora::manifest
