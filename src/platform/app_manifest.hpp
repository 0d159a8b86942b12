#pragma once
// The compiled description of the application that the desktop layer builds the
// app from: identity, windows, the embedded page files, plug-in grants, the icon.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// One embedded page file; the bytes lie in the executable's read-only data.
struct Asset {
  std::string_view path;  // absolute, e.g. "/index.html"
  std::span<const std::uint8_t> bytes;
};

struct AssetTable {
  std::vector<Asset> files;
  // Looks a path up exactly; null when the table lacks it.
  const Asset* find(std::string_view path) const;
};

// Which plug-in commands ("plugin:dialog|open") each window may send.
struct PermissionTable {
  struct Grant {
    std::string window;
    std::vector<std::string> commands;
  };
  std::vector<Grant> grants;
  bool allows(std::string_view window, std::string_view command) const;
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
  std::vector<WindowConfig> windows;
  AssetTable assets;
  PermissionTable permissions;
  std::optional<WindowIcon> default_icon;
};

}  // namespace pelmora::platform
