#include "manifest/build_app_manifest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pelmora::manifest {
namespace {

TEST(AppManifest, DescribesTheOneFramelessCentredWindow) {
  const auto manifest = build_app_manifest();
  EXPECT_EQ(manifest.product_name, "Pelmora");
  EXPECT_EQ(manifest.version, "1.1.0");
  EXPECT_EQ(manifest.identifier, "com.zaliqo.pelmora");
  ASSERT_EQ(manifest.windows.size(), 1u);
  const auto& main = manifest.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Pelmora");
  EXPECT_EQ(main.width, 1200);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.min_width, 900);
  EXPECT_EQ(main.min_height, 600);
  EXPECT_TRUE(main.center);
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(main.visible);
}

TEST(AppManifest, CarriesTheEntryPageAndTheIcon) {
  const auto manifest = build_app_manifest();
  const auto* page = manifest.assets.find("/index.html");
  ASSERT_NE(page, nullptr);
  const std::string html(page->bytes.begin(), page->bytes.end());
  EXPECT_NE(html.find("invoke(\"greet\""), std::string::npos);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);

  ASSERT_TRUE(manifest.default_icon);
  EXPECT_EQ(manifest.default_icon->width, 32);
  EXPECT_EQ(manifest.default_icon->height, 32);
  const auto rgba = manifest.default_icon->rgba;
  ASSERT_EQ(rgba.size(), 4096u);
  EXPECT_EQ(rgba[3], 0);                       // a rounded, transparent corner
  EXPECT_EQ(rgba[(16 * 32 + 16) * 4 + 3], 255);  // an opaque middle
}

TEST(AppManifest, GrantsPluginCommandsToTheMainWindowOnly) {
  const auto table = permission_table();
  EXPECT_TRUE(table.allows("main", "plugin:event|listen"));
  EXPECT_TRUE(table.allows("main", "plugin:dialog|open"));
  EXPECT_TRUE(table.allows("main", "plugin:opener|open_url"));
  EXPECT_FALSE(table.allows("other", "plugin:event|listen"));
  EXPECT_FALSE(table.allows("main", "plugin:fs|read_text_file"));
  EXPECT_FALSE(table.allows("main", "greet"));
}

}  // namespace
}  // namespace pelmora::manifest
