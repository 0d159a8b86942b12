/*
 * Checks how a request path turns into a stored asset with a content type, what happens to a
 * stored stream that does not decode, and which URLs count as the app's own. The asset cases fill
 * a small table with keys and texts, pass a path to serve_asset and compare the key, type and
 * bytes that come back. The origin cases run path_in_origin and AppOrigins on literal URLs. No
 * test leaves state behind for another, so their order does not matter.
 */
#include "platform/asset_server.hpp"

#include <gtest/gtest.h>

#include "platform/app_origin.hpp"
#include "support/asset_tables.hpp"

namespace pelmora::platform {
namespace {

using testing::TestAssetTable;

TEST(AssetServer, ContentTypesFollowTheExtension) {
  // Letter case in the extension is ignored, and only a dot in the last component starts one:
  // "/dir.v2/file" has its dot in a directory, so it gets the fallback type.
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

TEST(AssetServer, APathFallsBackToHtmlThenItsIndexThenTheEntryPage) {
  // Each entry has its own text, so comparing bytes shows which one was served.
  TestAssetTable fixture({{"/index.html", "<p>entry"},
                          {"/docs.html", "<p>docs"},
                          {"/guide/index.html", "<p>guide"},
                          {"/assets/app.js", "1"},
                          {"/both.html", "<p>both.html"},
                          {"/both/index.html", "<p>both/index"}});
  struct Case {
    const char* request;
    const char* served;
    const char* type;
  };
  // "/guide" misses as itself and as "/guide.html" before "/guide/index.html" matches; "/tasks"
  // misses all three and ends at the entry page.
  const Case cases[] = {
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"", "/index.html", "text/html; charset=utf-8"},
      {"/index.html", "/index.html", "text/html; charset=utf-8"},
      {"/INDEX.HTML", "/index.html", "text/html; charset=utf-8"},  // keys are case-sensitive
      {"/assets/app.js", "/assets/app.js", "text/javascript; charset=utf-8"},
      {"/docs", "/docs.html", "text/html; charset=utf-8"},
      {"/guide", "/guide/index.html", "text/html; charset=utf-8"},
      {"/both", "/both.html", "text/html; charset=utf-8"},  // ".html" is tried first
      {"/tasks", "/index.html", "text/html; charset=utf-8"},
      // A missing script gets the entry page, typed as what it is.
      {"/assets/missing.js", "/index.html", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(fixture.table(), c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->key, c.served) << c.request;
    EXPECT_EQ(served->content_type, c.type) << c.request;
    EXPECT_EQ(served->bytes, *fixture.table().get(c.served)) << c.request;
  }
}

TEST(AssetServer, WithoutAnEntryPageAMissingPathIsAnError) {
  TestAssetTable fixture(std::map<std::string, std::string>{{"/app.js", "1"}});
  EXPECT_TRUE(serve_asset(fixture.table(), "/app.js"));
  auto missing = serve_asset(fixture.table(), "/tasks");
  ASSERT_FALSE(missing);
  // The message drops the leading slash, and "/" is reported as index.html because it is mapped to
  // the entry page before the lookup.
  EXPECT_EQ(missing.error(), "asset not found: tasks");
  EXPECT_EQ(serve_asset(fixture.table(), "/").error(), "asset not found: index.html");
}

TEST(AssetTable, ACorruptStreamDecodesToNothing) {
  static const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff};
  const AssetEntry entries[] = {{"/x", 0, 4, 10}};
  AssetTable table{garbage, entries, {}, {}};
  // Finding an entry does not decode it, so a corrupt asset is still listed and only get() fails.
  EXPECT_NE(table.find("/x"), nullptr);
  EXPECT_FALSE(table.get("/x"));
  EXPECT_FALSE(brotli_decode({garbage, 4}, 10));
}

TEST(AppOrigin, PathsBelongOnlyToTheirOwnOrigin) {
  EXPECT_EQ(path_in_origin("pelmora://localhost/index.html?x=1#top", kAppOrigin), "/index.html");
  EXPECT_EQ(path_in_origin("pelmora://localhost", kAppOrigin), "/");
  // Escapes are decoded, %2F into a plain slash too, while a "%" without two hex digits after it
  // stays as written.
  EXPECT_EQ(path_in_origin("pelmora://localhost/%E4%B8%AD%2Fx", kAppOrigin), "/中/x");
  EXPECT_EQ(path_in_origin("pelmora://localhost/100%", kAppOrigin), "/100%");
  // The origin must match whole: this URL and the next both begin with the text of the app's
  // origin, but the host or port goes on after it.
  EXPECT_FALSE(path_in_origin("pelmora://localhost.evil/index.html", kAppOrigin));
  EXPECT_FALSE(path_in_origin("pelmora://localhost:1/index.html", kAppOrigin));
  EXPECT_FALSE(path_in_origin("https://localhost/index.html", kAppOrigin));
  EXPECT_EQ(app_url("index.html"), "pelmora://localhost/index.html");
}

TEST(AppOrigin, TheDevelopmentServerCountsOnlyOnceAdded) {
  AppOrigins origins;
  EXPECT_TRUE(origins.owns("pelmora://localhost/index.html"));
  EXPECT_FALSE(origins.owns("http://127.0.0.1:1420/"));
  EXPECT_FALSE(origins.contains("http://127.0.0.1:1420"));
  origins.add("http://127.0.0.1:1420");
  EXPECT_TRUE(origins.owns("http://127.0.0.1:1420/src/main.tsx"));
  EXPECT_TRUE(origins.contains("http://127.0.0.1:1420"));
  // Port 14200 begins with the added origin's text, so a bare prefix comparison would accept it.
  EXPECT_FALSE(origins.owns("http://127.0.0.1:14200/"));
  EXPECT_FALSE(origins.owns("about:blank"));
}

}  // namespace
}  // namespace pelmora::platform
