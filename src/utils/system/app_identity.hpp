#pragma once
// Who the application is, in one place: the manifest, the folders and the
// tray all read these.
namespace pelmora {

inline constexpr const char* kProductName = "Pelmora";
// From the build (the project version in CMakeLists.txt).
inline constexpr const char* kAppVersion = PELMORA_VERSION;
inline constexpr const char* kAppIdentifier = "com.zaliqo.pelmora";
// The label of the application's one window.
inline constexpr const char* kMainWindowLabel = "main";

}  // namespace pelmora
