#pragma once
// The compiled description of the application that the desktop layer builds the
// app from: identity, package information, windows, where the page comes from,
// the embedded page files, the grants of the framework's commands, the icon.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/asset_table.hpp"
#include "platform/permissions.hpp"
#include "platform/web_url.hpp"
#include "utils/text/semver.hpp"

namespace pelmora::platform {

struct WindowConfig {
  std::string label;
  std::string url;  // entry page, relative to the app origin
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool center = false;
  bool decorations = true;
  bool resizable = true;
  bool visible = true;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// RGBA samples, 8 bits per channel, rows top to bottom.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

struct AppManifest {
  std::string product_name;
  std::string version;
  std::string identifier;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  // The development server; a window loads its page from there only when
  // `use_dev_server` is set (a development build), and only then is its origin
  // treated as the app's own.
  WebUrl dev_url;
  bool use_dev_server = false;
  AssetTable assets;
  PermissionTable permissions;
  std::optional<WindowIcon> default_icon;
};

}  // namespace pelmora::platform
