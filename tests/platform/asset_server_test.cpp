#include "platform/asset_server.hpp"

#include <gtest/gtest.h>

#include "platform/app_origin.hpp"

namespace pelmora::platform {
namespace {

TEST(AssetServer, ContentTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/main-1a2b.js", "text/javascript; charset=utf-8"},
      {"/assets/style.CSS", "text/css; charset=utf-8"},
      {"/logo.png", "image/png"},
      {"/favicon.svg", "image/svg+xml"},
      {"/fonts/x.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(AssetServer, UnknownPathsGetTheEntryPage) {
  static const std::uint8_t page[] = {'<', 'p', '>'};
  static const std::uint8_t script[] = {'1'};
  AssetTable table;
  table.files = {{"/index.html", page}, {"/assets/app.js", script}};
  EXPECT_EQ(resolve_asset(table, "/assets/app.js")->path, "/assets/app.js");
  EXPECT_EQ(resolve_asset(table, "/")->path, "/index.html");
  EXPECT_EQ(resolve_asset(table, "/tasks")->path, "/index.html");
  EXPECT_EQ(resolve_asset(table, "/assets/missing.js")->path, "/index.html");
  AssetTable empty;
  EXPECT_EQ(resolve_asset(empty, "/"), nullptr);
}

TEST(AppOrigin, PathsBelongOnlyToTheirOwnOrigin) {
  EXPECT_EQ(path_in_origin("pelmora://localhost/index.html?x=1#top", kAppOrigin), "/index.html");
  EXPECT_EQ(path_in_origin("pelmora://localhost", kAppOrigin), "/");
  EXPECT_EQ(path_in_origin("pelmora://localhost/%E4%B8%AD%2Fx", kAppOrigin), "/中/x");
  EXPECT_EQ(path_in_origin("pelmora://localhost/100%", kAppOrigin), "/100%");
  EXPECT_FALSE(path_in_origin("pelmora://localhost.evil/index.html", kAppOrigin));
  EXPECT_FALSE(path_in_origin("pelmora://localhost:1/index.html", kAppOrigin));
  EXPECT_FALSE(path_in_origin("https://localhost/index.html", kAppOrigin));
  EXPECT_EQ(app_url("index.html"), "pelmora://localhost/index.html");
}

}  // namespace
}  // namespace pelmora::platform
