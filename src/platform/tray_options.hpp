#pragma once
// A tray icon and its menu, as the shell creates it.
#include <optional>
#include <string>
#include <vector>

#include "platform/app_manifest.hpp"

namespace pelmora::platform {

struct MenuItemSpec {
  std::string id;
  std::string text;
  bool separator = false;
};

struct TrayOptions {
  std::string id;
  std::optional<WindowIcon> icon;  // none: the application's default window icon
  std::string tooltip;
  std::vector<MenuItemSpec> menu;
};

}  // namespace pelmora::platform
