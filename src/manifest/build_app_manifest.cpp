#include "manifest/build_app_manifest.hpp"

#include "manifest/embedded_assets.hpp"

namespace pelmora::manifest {

platform::AppManifest build_app_manifest() {
  platform::AppManifest manifest;
  manifest.product_name = kProductName;
  manifest.version = kVersion;
  manifest.identifier = kIdentifier;

  platform::WindowConfig main;
  main.label = kMainWindow;
  main.url = "index.html";
  main.title = "Pelmora";
  main.width = 1200;
  main.height = 800;
  main.min_width = 900;
  main.min_height = 600;
  main.center = true;
  main.decorations = false;
  manifest.windows.push_back(std::move(main));

  auto files = embedded_files();
  manifest.assets.files.reserve(files.size());
  for (const auto& file : files) manifest.assets.files.push_back({file.path, file.bytes});

  manifest.permissions = permission_table();
  manifest.default_icon = platform::WindowIcon{32, 32, default_icon_rgba()};
  return manifest;
}

platform::PermissionTable permission_table() {
  platform::PermissionTable table;
  table.grants.push_back({kMainWindow,
                          {
                              "plugin:event|listen",
                              "plugin:event|unlisten",
                              "plugin:window|is_maximized",
                              "plugin:window|minimize",
                              "plugin:window|toggle_maximize",
                              "plugin:window|internal_toggle_maximize",
                              "plugin:window|close",
                              "plugin:window|start_dragging",
                              "plugin:dialog|open",
                              "plugin:dialog|save",
                              "plugin:dialog|ask",
                              "plugin:dialog|confirm",
                              "plugin:dialog|message",
                              "plugin:opener|open_url",
                              "plugin:notification|notify",
                              "plugin:notification|is_permission_granted",
                              "plugin:notification|request_permission",
                          }});
  return table;
}

}  // namespace pelmora::manifest
