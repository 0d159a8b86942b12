/*
 * Assembles the application manifest from constants, the embedded assets, the icon and the
 * permission table, with small helpers for the package and the window.
 */
#include "manifest/build_app_manifest.hpp"

#include <stdexcept>

#include "manifest/embedded_assets.hpp"
#include "manifest/grants.hpp"

namespace pelmora::manifest {
namespace {

// A development build (cmake -DPELMORA_DEV_SERVER=ON, `make dev`) loads the page
// from the development server; any other build never contacts it.
#ifdef PELMORA_DEV_SERVER
constexpr bool kUseDevServer = true;
#else
constexpr bool kUseDevServer = false;
#endif

// Unwraps a parse result or throws; the second argument names the value in the text, as in
// "invalid package version: " followed by the parser's error.
template <class T>
T parsed_or_panic(Result<T> parsed, const char* what) {
  if (!parsed) throw std::runtime_error(std::string("invalid ") + what + ": " + parsed.error());
  return std::move(*parsed);
}

platform::PackageInfo package_info() {
  platform::PackageInfo package;
  package.name = kProductName;
  package.version = parsed_or_panic(parse_semver(kAppVersion), "package version");
  package.authors = "you";
  package.description = "Zaliqo Pelmora - Video transcript extraction and data analysis";
  package.package_name = "zaliqo-pelmora";
  return package;
}

platform::WindowConfig main_window() {
  platform::WindowConfig main;
  // permission_table grants its commands to this same label, so a window under another label would
  // not be covered by them.
  main.label = kMainWindowLabel;
  main.url = "index.html";
  main.title = kProductName;
  main.width = 1200;
  main.height = 800;
  main.min_width = 900;
  main.min_height = 600;
  main.center = true;
  // Without the native frame, the page depends on window commands such as start_dragging, minimize
  // and close, which grants.cpp grants.
  main.decorations = false;
  return main;
}

}  // namespace

platform::AppManifest build_app_manifest() {
  platform::AppManifest manifest;
  manifest.product_name = kProductName;
  manifest.version = kAppVersion;
  manifest.identifier = kAppIdentifier;
  manifest.package = package_info();
  manifest.windows.push_back(main_window());
  // Parsed in every build, even when use_dev_server is false.
  manifest.dev_url = parsed_or_panic(platform::parse_web_url(kDevServerUrl), "development server address");
  manifest.use_dev_server = kUseDevServer;
  manifest.assets = embedded_asset_table();
  // Both sizes must match kSize in default_icon.cpp, which draws 32 * 32 * 4 = 4,096 bytes.
  manifest.default_icon = platform::WindowIcon{32, 32, default_icon_rgba()};
  manifest.permissions = permission_table();
  return manifest;
}

}  // namespace pelmora::manifest
