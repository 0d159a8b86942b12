/*
 * Checks the application manifest and the permission table that goes with it. The manifest tests
 * cover the window, the package data, the embedded front end with its script hashes and the icon.
 * The grant tests count the table's records by plugin group, then ask it about single commands for
 * a given window and origin. Many values are exact totals, so adding or removing a permission
 * means updating them here as well.
 */
#include "manifest/build_app_manifest.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "asset_bundle.hpp"
#include "manifest/grants.hpp"

namespace pelmora::manifest {
namespace {

TEST(AppManifest, DescribesTheOneFramelessCentredWindow) {
  const auto manifest = build_app_manifest();
  EXPECT_EQ(manifest.product_name, "Pelmora");
  EXPECT_EQ(manifest.version, "1.1.0");
  EXPECT_EQ(manifest.identifier, "com.zaliqo.pelmora");
  // Has to be an ASSERT: the next line takes the first window, which must exist.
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

TEST(AppManifest, CarriesThePackageInformationAndTheDevelopmentServer) {
  const auto manifest = build_app_manifest();
  EXPECT_EQ(manifest.package.name, "Pelmora");
  EXPECT_EQ(manifest.package.version, (SemVer{1, 1, 0, "", ""}));
  EXPECT_EQ(manifest.package.authors, "you");
  EXPECT_EQ(manifest.package.description, "Zaliqo Pelmora - Video transcript extraction and data analysis");
  EXPECT_EQ(manifest.package.package_name, "zaliqo-pelmora");
  // The address is filled in although this build does not use it, so its parts can be checked
  // apart from the switch below.
  EXPECT_EQ(manifest.dev_url.scheme, "http");
  EXPECT_EQ(manifest.dev_url.host, "127.0.0.1");
  EXPECT_EQ(manifest.dev_url.port, 1420);
  EXPECT_EQ(manifest.dev_url.path, "/");
  // This build serves the embedded files and never the development server.
  EXPECT_FALSE(manifest.use_dev_server);
}

TEST(AppManifest, EmbedsTheBuiltFrontEndWithItsScriptHashes) {
  const auto manifest = build_app_manifest();
  const auto& assets = manifest.assets;
  // Runs before the first lookup in the bundle; keep that order.
  assets.setup();
  const auto page = assets.get("/index.html");
  ASSERT_TRUE(page);
  const std::string html(page->begin(), page->end());
  EXPECT_NE(html.find("<title>Pelmora</title>"), std::string::npos);
  // No loader: the first render brings the shell and its view in one paint.
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_EQ(html.find("app-loader"), std::string::npos);
  EXPECT_TRUE(assets.find("/logo.png"));
  // Asset keys are matched with their case.
  EXPECT_FALSE(assets.find("/INDEX.HTML"));

  // Everything the entry page refers to (main module, preloads, stylesheet, icon) is embedded.
  const std::regex reference(R"re((?:src|href)="(/[^"]+)")re");
  // The pattern takes only paths that start with a slash, so a reference to another host is not
  // looked up. From `href="/logo.png"` the captured group is `/logo.png`, which is the form of the
  // bundle's keys.
  int references = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it, ++references)
    EXPECT_TRUE(assets.find((*it)[1].str())) << (*it)[1].str();
  // Without a lower limit, a page in which the pattern finds nothing would pass the loop
  // unchecked.
  EXPECT_GE(references, 4);

  // Every entry decodes to its declared size; one hash per script, each that script's own.
  std::map<std::string, std::string> hash_of;
  for (const auto& entry : assets.entries) {
    auto bytes = assets.get(entry.key);
    ASSERT_TRUE(bytes) << entry.key;
    EXPECT_EQ(bytes->size(), entry.decoded_size) << entry.key;
    // Stored data may be slightly larger than the decoded file, by 16 bytes at most: an entry of
    // 100 bytes may take up to 116.
    EXPECT_LE(entry.stored_size, entry.decoded_size + 16) << entry.key;
    if (embed::is_script(std::string(entry.key))) hash_of[std::string(entry.key)] = embed::csp_script_hash(*bytes);
  }
  // The sizes must agree first, so that neither a missing nor a surplus hash goes unnoticed; then
  // the matching pairs are counted. This relies on scripts with different contents: two identical
  // ones would match each other too, giving four pairs instead of two.
  const auto hashes = assets.csp_hashes("/index.html");
  ASSERT_EQ(hashes.size(), hash_of.size());
  std::size_t matched = 0;
  for (const auto& hash : hashes)
    for (const auto& [key, expected] : hash_of) matched += hash.value == expected;
  EXPECT_EQ(matched, hash_of.size());
  EXPECT_TRUE(assets.page_hashes.empty());

  ASSERT_TRUE(manifest.default_icon);
  EXPECT_EQ(manifest.default_icon->width, 32);
  EXPECT_EQ(manifest.default_icon->height, 32);
  // Four bytes per pixel, alpha last, row by row: 32 * 32 * 4 = 4096. Index 3 is the alpha of the
  // first pixel, and (16 * 32 + 16) * 4 + 3 = 2115 is the alpha at row 16, column 16.
  const auto rgba = manifest.default_icon->rgba;
  ASSERT_EQ(rgba.size(), 4096u);
  EXPECT_EQ(rgba[3], 0);                         // a rounded, transparent corner
  EXPECT_EQ(rgba[(16 * 32 + 16) * 4 + 3], 255);  // an opaque middle
}

TEST(Grants, TheResolvedTableHas136KeysAnd171RecordsInTheirGroups) {
  const auto table = permission_table();
  std::map<std::string, std::pair<int, int>> groups;  // commands, records
  int records = 0;
  for (const auto& [key, grants] : table.allowed_commands) {
    // The prefix must be there before the group is cut out, since the next line skips seven
    // characters unseen.
    ASSERT_EQ(key.rfind("plugin:", 0), 0u) << key;
    // In `plugin:window|title` the bar is at index 13, so 13 - 7 = 6 characters from index 7 give
    // `window`.
    const std::string group = key.substr(7, key.find('|') - 7);
    groups[group].first += 1;
    // A command can hold several records, which is why the two numbers differ in some groups:
    // `dialog` has 5 commands but 10 records.
    groups[group].second += static_cast<int>(grants.size());
    records += static_cast<int>(grants.size());
    for (const auto& record : grants) {
      EXPECT_FALSE(record.scope_id) << key;
      EXPECT_EQ(record.windows, std::vector<std::string>{"main"}) << key;
      EXPECT_TRUE(record.webviews.empty()) << key;
      EXPECT_EQ(record.context, platform::ExecutionContext::Local) << key;
    }
  }
  EXPECT_EQ(table.allowed_commands.size(), 136u);
  EXPECT_EQ(records, 171);
  // The pairs add up to the totals above, 136 commands and 171 records, so a change to one group
  // must be carried into both places.
  const std::map<std::string, std::pair<int, int>> expected{
      {"app", {7, 7}},    {"dialog", {5, 10}},        {"event", {4, 4}},    {"fs", {15, 18}}, {"image", {5, 5}},
      {"menu", {22, 22}}, {"notification", {16, 16}}, {"opener", {2, 2}},   {"path", {8, 8}}, {"resources", {1, 1}},
      {"tray", {11, 11}}, {"webview", {4, 4}},        {"window", {36, 63}},
  };
  EXPECT_EQ(groups, expected);

  // Group totals would not notice a record that moved between two commands of the same group;
  // these counts do.
  const std::map<std::string, std::size_t> counts{
      {"plugin:window|is_maximized", 3}, {"plugin:window|title", 2},
      {"plugin:window|close", 1},        {"plugin:dialog|open", 2},
      {"plugin:fs|exists", 2},           {"plugin:fs|read_text_file", 2},
      {"plugin:fs|scope-app-index", 1},  {"plugin:fs|scope-app-recursive", 1},
      {"plugin:opener|open_url", 1}};
  for (const auto& [key, count] : counts) EXPECT_EQ(table.allowed_commands.at(key).size(), count) << key;
  EXPECT_EQ(capability_permissions().size(), 31u);

  EXPECT_TRUE(table.denied_commands.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  ASSERT_EQ(table.global_scopes.size(), 2u);
  EXPECT_TRUE(table.global_scope("fs").allow.empty());
  EXPECT_TRUE(table.global_scope("fs").deny.empty());
  // Compared as a JSON array, so the order of the patterns counts as well.
  const Json opener = table.global_scope("opener").allow;
  EXPECT_EQ(opener, Json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
  EXPECT_TRUE(table.global_scope("opener").deny.empty());
}

TEST(Grants, ThePagesFrameworkCallsAreAdmittedForMainOnly) {
  const auto table = permission_table();
  using platform::ExecutionContext;
  // The same key is asked three ways: admitted for `main` with local content, refused for another
  // window label, and refused for `main` when the content is remote.
  for (const char* key : {"plugin:event|listen", "plugin:event|unlisten", "plugin:window|is_maximized",
                          "plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close",
                          "plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
                          "plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|ask", "plugin:opener|open_url"}) {
    EXPECT_TRUE(table.allows(key, "main", ExecutionContext::Local)) << key;
    EXPECT_FALSE(table.allows(key, "other", ExecutionContext::Local)) << key;
    EXPECT_FALSE(table.allows(key, "main", ExecutionContext::Remote)) << key;
  }
  // A known plugin does not admit all of its commands: `set_title` is refused although `window`
  // has other grants. A name without the plugin prefix, such as `greet`, has no entry in this
  // table either.
  for (const char* key : {"plugin:window|set_title", "plugin:shell|execute", "plugin:fs|open", "greet"})
    EXPECT_FALSE(table.allows(key, "main", ExecutionContext::Local)) << key;
}

}  // namespace
}  // namespace pelmora::manifest
