// The host's rules that need no window: download names, filter patterns, the
// opener's and the file system's scopes, addresses, grants and event targets.
#include <gtest/gtest.h>

#include "platform/download_names.hpp"
#include "platform/event_hub.hpp"
#include "platform/file_patterns.hpp"
#include "platform/fs_scope.hpp"
#include "platform/permissions.hpp"
#include "platform/system_opener.hpp"
#include "platform/web_url.hpp"
#include "support/temp_home.hpp"

namespace pelmora::platform {
namespace {

TEST(DownloadNames, TheOfferedNamesLastComponentNumberedBeforeItsExtension) {
  // Both kinds of slash separate components. A last component that is empty, "." or ".." cannot
  // name a file, so "download" replaces it; "dir/" ends in an empty one.
  const std::pair<const char*, const char*> names[] = {
      {"pelmora-logs-2024-05-01.txt", "pelmora-logs-2024-05-01.txt"},
      {"a/b/report.txt", "report.txt"},
      {"..\\..\\evil.sh", "evil.sh"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"dir/", "download"},
  };
  for (const auto& [offered, name] : names) EXPECT_EQ(download_file_name(offered), name) << offered;

  // Number 0 leaves the name unchanged. Other numbers go before the last dot only, so
  // "archive.tar.gz" keeps just ".gz" behind the number, and a leading dot as in ".profile" does
  // not start an extension.
  EXPECT_EQ(numbered_file_name("report.txt", 0), "report.txt");
  EXPECT_EQ(numbered_file_name("report.txt", 1), "report (1).txt");
  EXPECT_EQ(numbered_file_name("report.txt", 12), "report (12).txt");
  EXPECT_EQ(numbered_file_name("archive.tar.gz", 2), "archive.tar (2).gz");
  EXPECT_EQ(numbered_file_name("README", 1), "README (1)");
  EXPECT_EQ(numbered_file_name(".profile", 1), ".profile (1)");
}

TEST(DownloadNames, ReservingNeverTakesAnExistingFile) {
  testing::TempHome home;
  testing::write_file(home.dir() / "log.txt", "first export");
  auto second = reserve_download_path(home.dir(), "log.txt");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, home.dir() / "log (1).txt");
  // The offered name is cut to "log.txt" first. That name is taken by the old file and "log
  // (1).txt" by the reservation above, which exists on disk, so the number reaches 2.
  auto third = reserve_download_path(home.dir(), "x/log.txt");
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, home.dir() / "log (2).txt");
  EXPECT_EQ(testing::read_file(home.dir() / "log.txt"), "first export");
  EXPECT_TRUE(std::filesystem::exists(*second));  // held for the download

  // A dangling link counts as taken, and is never followed.
  std::filesystem::create_symlink(home.dir() / "elsewhere", home.dir() / "link.txt");
  // exists() follows links and would report link.txt as free, so the reservation has to notice the
  // link itself.
  auto beside = reserve_download_path(home.dir(), "link.txt");
  ASSERT_TRUE(beside);
  EXPECT_EQ(*beside, home.dir() / "link (1).txt");
  // Creating a file through the link would have made its target appear here.
  EXPECT_FALSE(std::filesystem::exists(home.dir() / "elsewhere"));

  EXPECT_FALSE(reserve_download_path(home.dir() / "missing", "a.txt"));
}

TEST(FilePatterns, ExtensionsMatchInAnyLetterCase) {
  // Each letter becomes a set of its two cases, the given one first, while digits and dots stay as
  // they are. A lone "*" gets no "*." prefix, and "?" is put in brackets so that it matches only a
  // real question mark.
  EXPECT_EQ(extension_pattern("mp4"), "*.[mM][pP]4");
  EXPECT_EQ(extension_pattern("DOCX"), "*.[Dd][Oo][Cc][Xx]");
  EXPECT_EQ(extension_pattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(extension_pattern("*"), "*");
  EXPECT_EQ(extension_pattern("a?"), "*.[aA][?]");
}

TEST(OpenerScope, OnlyTheManifestsPatternsOpen) {
  ScopeEntries scope;
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
    scope.allow.push_back(Json{{"url", pattern}});
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c", true},  {"http://localhost:8080/", true},
      {"mailto:someone@example.com", true}, {"tel:+861234", true},
      {"file:///etc/passwd", false},        {"javascript:alert(1)", false},
      {"ftp://example.com/", false},        {"http:relative", false},
      {"HTTPS://EXAMPLE.COM/", true},  // the parser writes the scheme in lower case
  };
  for (const auto& c : cases) {
    auto url = parse_web_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(url_in_scope(scope, url->text), c.opens) << c.url << " -> " << url->text;
  }
  scope.deny.push_back(Json{{"url", "https://blocked.example/*"}});
  EXPECT_FALSE(url_in_scope(scope, "https://blocked.example/x"));
  EXPECT_FALSE(url_in_scope(ScopeEntries{}, "https://example.com/"));

  for (const char* bad : {"not a url", "https://exa mple.com/", "", "-o/tmp/x"})
    EXPECT_FALSE(parse_web_url(bad)) << bad;
  auto dev = parse_web_url("http://127.0.0.1:1420/");
  ASSERT_TRUE(dev);
  // An origin keeps the port but has no trailing slash, the same form in which AppOrigins is given
  // the development server.
  EXPECT_EQ(origin_of(*dev), "http://127.0.0.1:1420");
  EXPECT_TRUE(is_web_address(*dev));
  // A mailto address may be opened under the scope above, yet it is not a web address.
  EXPECT_FALSE(is_web_address(*parse_web_url("mailto:a@b.c")));
}

TEST(FsScope, TheEmptyScopeAllowsNoPath) {
  for (const char* path : {"/etc/passwd", "/tmp/x", "relative.txt", "", "/"})
    EXPECT_FALSE(path_in_scope(ScopeEntries{}, path)) << path;
  ScopeEntries scope;
  scope.allow.push_back(Json{{"path", "/data/*"}});
  scope.deny.push_back(Json{{"path", "/data/secret*"}});
  EXPECT_TRUE(path_in_scope(scope, "/data/a.txt"));
  EXPECT_FALSE(path_in_scope(scope, "/data/../etc/passwd"));
  // The path fits both the allow and the deny pattern, and the denial decides.
  EXPECT_FALSE(path_in_scope(scope, "/data/secret.key"));
  EXPECT_FALSE(path_in_scope(scope, "data/a.txt"));
}

TEST(Grants, RecordsMatchTheirWindowAndContextAndDenialsWin) {
  PermissionTable table;
  table.allowed_commands["plugin:window|close"].push_back(
      GrantRecord{std::nullopt, {"main"}, {}, ExecutionContext::Local});
  // "m*" covers both "main" and "mini", and the denial below takes "mini" out again, so the same
  // command is allowed in one window and refused in the other.
  table.allowed_commands["plugin:window|hide"].push_back(
      GrantRecord{std::nullopt, {"m*"}, {}, ExecutionContext::Local});
  table.denied_commands["plugin:window|hide"].push_back(
      GrantRecord{std::nullopt, {"mini"}, {}, ExecutionContext::Local});
  EXPECT_TRUE(table.allows("plugin:window|close", "main", ExecutionContext::Local));
  // This check and the next two each change one thing from the allowed call: the context, the
  // window, then the command. A command without a record is refused.
  EXPECT_FALSE(table.allows("plugin:window|close", "main", ExecutionContext::Remote));
  EXPECT_FALSE(table.allows("plugin:window|close", "other", ExecutionContext::Local));
  EXPECT_FALSE(table.allows("plugin:window|set_title", "main", ExecutionContext::Local));
  EXPECT_TRUE(table.allows("plugin:window|hide", "main", ExecutionContext::Local));
  EXPECT_FALSE(table.allows("plugin:window|hide", "mini", ExecutionContext::Local));
  // A name with no scope recorded yields an empty scope, which path_in_scope answers with a
  // refusal for every path.
  EXPECT_TRUE(table.global_scope("fs").allow.empty());
}

TEST(EventHub, WindowEventsReachAnyAndThatWindowsSubscriptionsOnly) {
  EventHub hub;
  // The three subscriptions use handlers 1, 2 and 3, so the delivery script shows who is reached:
  // it carries a [handler, event id] pair for each receiver.
  const auto any = hub.listen("pelmora:window-resized", 1, EventTarget::any()).event_id;
  const auto mine = hub.listen("pelmora:window-resized", 2, EventTarget::window("main")).event_id;
  const auto other = hub.listen("pelmora:window-resized", 3, EventTarget::window("other")).event_id;

  // The last argument names the window the event belongs to; without it, as in the later emit, the
  // event is for all windows.
  auto to_main = hub.emit("pelmora:window-resized", Json{{"width", 1}}, std::string("main"));
  ASSERT_TRUE(to_main);
  EXPECT_NE(to_main->find("[1," + std::to_string(any) + "]"), std::string::npos) << *to_main;
  EXPECT_NE(to_main->find("[2," + std::to_string(mine) + "]"), std::string::npos);
  EXPECT_EQ(to_main->find("[3," + std::to_string(other) + "]"), std::string::npos);

  // An event for every window reaches every subscription.
  auto to_all = hub.emit("pelmora:window-resized", Json(1));
  ASSERT_TRUE(to_all);
  EXPECT_NE(to_all->find("[3,"), std::string::npos);

  hub.unlisten(any);
  hub.unlisten(mine);
  // The subscription for "other" is still there, but it does not receive events of "main", so no
  // script is produced.
  EXPECT_FALSE(hub.emit("pelmora:window-resized", Json(2), std::string("main")));

  // Held window events go only to subscriptions that receive them.
  EventHub early;
  (void)early.emit("x", Json(1), std::string("main"));
  // The event was held for "main", so the first subscription to its name gets no script when it is
  // for another window.
  EXPECT_TRUE(early.listen("x", 5, EventTarget::window("other")).scripts.empty());
}

}  // namespace
}  // namespace pelmora::platform
