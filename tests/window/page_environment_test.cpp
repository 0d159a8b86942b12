// What the page meets in the window besides its own files: links and new windows
// handed to the system's handler (a recording xdg-open stands in for it), the
// navigation that keeps the window on the app, downloads, local files, the grants
// of the framework's commands, the clipboard and the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "support/desktop_session.hpp"
#include "support/recording_opener.hpp"
#include "support/shell_page.hpp"
#include "support/temp_home.hpp"

namespace pelmora::testing {
namespace {

// Members are constructed in the order they are declared, and the app comes last because it takes
// the display's name and the opener's PATH. Destruction runs the other way, so the app goes before
// the display, the opener and the home folder it uses.
class PageEnvironment : public ::testing::Test {
 protected:
  // The app member is already constructed when this body runs. The download folder is named here,
  // before a test makes its first download.
  PageEnvironment() {
    write_file(home.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    open_shell_without_terms_dialog(app);
  }
  // Must stay the same folder as the one written to user-dirs.dirs in the constructor.
  std::filesystem::path downloads() const { return home.dir() / "下载"; }

  TempHome home;
  VirtualDisplay display;
  WindowManager manager{display.name()};
  RecordingOpener opener{home.dir()};
  ShellProcess app{display.name(), "", {{"PATH", opener.path_variable()}}};
};

TEST_F(PageEnvironment, LinksOpenOutsideByTheirSchemeAndModifiersAndThePageStays) {
  // A large link over the page, clicked for real with each modifier.
  app.eval(R"JS(
    const link = document.createElement("a");
    link.id = "probe";
    link.textContent = "link";
    link.style.cssText = "position:fixed;left:300px;top:300px;width:300px;height:200px;display:block;z-index:9999;background:#eee";
    document.body.append(link);
  )JS");
  // The link covers 300 to 600 across and 300 to 500 down in the page, so (450, 400) is its
  // centre. Adding the content offsets turns that into the screen position xdotool needs.
  const Json state = app.request(Json{{"window", "main"}});
  const std::string x = std::to_string(state["content_x"].get<int>() + 450);
  const std::string y = std::to_string(state["content_y"].get<int>() + 400);

  struct Case {
    const char* href;
    const char* target;
    const char* modifier;  // held during the click, or empty
    bool opens;
  };
  // An http, https, mailto or tel link opens outside if it has the target _blank; the https links
  // without a target need ctrl or shift held. The file and ftp links stay closed even with _blank.
  const Case cases[] = {
      {"https://example.com/a", "_blank", "", true},      {"http://example.com/b", "_blank", "", true},
      {"mailto:someone@example.com", "_blank", "", true}, {"tel:+8610000", "_blank", "", true},
      {"https://example.com/ctrl", "", "ctrl", true},     {"https://example.com/shift", "", "shift", true},
      {"https://example.com/plain", "", "", false},  // would navigate the window away: refused
      {"file:///etc/passwd", "_blank", "", false},        {"ftp://example.com/x", "_blank", "", false},
  };
  // Running total of the openings expected so far. The recorder keeps earlier entries, so each row
  // compares totals: a refused row must leave the total unchanged, and the 300 ms pause in the
  // page gives an unwanted opening time to be recorded.
  std::size_t opened = 0;
  for (const auto& c : cases) {
    app.eval(std::string("const link = document.getElementById('probe'); link.href = '") + c.href +
             "'; link.target = '" + c.target + "';");
    // An empty modifier presses no key. A held key must go down before the click and up after it,
    // or it would also apply to the next rows.
    if (*c.modifier) xdotool(display.name(), {"keydown", c.modifier});
    xdotool(display.name(), {"mousemove", x, y, "click", "1"});
    if (*c.modifier) xdotool(display.name(), {"keyup", c.modifier});
    // The page stays, with its bridge.
    EXPECT_EQ(app.eval(R"JS(
      await new Promise((r) => setTimeout(r, 300));
      return [location.href, await window.__PELMORA__.invoke("greet", { name: "x" })];
    )JS"),
              Json::array({"pelmora://localhost/index.html", "你好，x！欢迎使用Pelmora！"}))
        << c.href;
    if (c.opens) ++opened;
    const auto seen = opener.wait_for(opened);
    // Stops the test on a mismatch, so that back() below is not called on an empty list.
    ASSERT_EQ(seen.size(), opened) << c.href;
    if (c.opens) EXPECT_EQ(seen.back(), c.href);
  }

  // New windows the page asks for (the link page asks as the first one does): http
  // and https go to the browser, nothing else opens.
  app.eval(R"JS(
    window.open("https://example.com/window", "_blank", "noopener,noreferrer");
    window.open("javascript:alert(1)", "_blank");
    window.open("file:///etc/passwd", "_blank");
    window.open("http://example.com/second");
  )JS");
  // Two of the four calls should reach the opener. Six rows above opened a link, so the total goes
  // from 6 to 8.
  auto seen = opener.wait_for(opened + 2);
  ASSERT_EQ(seen.size(), opened + 2);
  std::sort(seen.begin() + static_cast<std::ptrdiff_t>(opened), seen.end());  // two processes write in either order
  // In the sorted tail "http:" comes before "https:", because a colon sorts before the letter s.
  EXPECT_EQ(seen[opened], "http://example.com/second");
  EXPECT_EQ(seen[opened + 1], "https://example.com/window");

  // Setting the address to a local file keeps the page.
  app.eval("location.href = 'file:///'; await new Promise((r) => setTimeout(r, 300));");
  EXPECT_EQ(app.eval("return location.href;"), "pelmora://localhost/index.html");
  // The refused address was not passed to the opener either.
  EXPECT_EQ(opener.opened().size(), opened + 2);
}

TEST_F(PageEnvironment, DownloadsLocalFilesGrantsClipboardAndConsole) {
  // The listener is registered before the first click so that no event is missed. The second
  // download starts after the first has reported, so its file name is already taken by then and
  // the events arrive in download order.
  Json downloaded = app.eval(R"JS(
    const events = [];
    await window.__PELMORA__.listen("pelmora:download-finished", (e) => events.push(e.payload));
    const download = (text) => {
      const url = URL.createObjectURL(new Blob([text], { type: "text/plain;charset=utf-8" }));
      const link = document.createElement("a");
      link.href = url;
      link.download = "pelmora-logs-2024-05-01.txt";
      document.body.append(link);
      link.click();
      link.remove();
      return url;
    };
    const first = download("第一次导出");
    for (const end = Date.now() + 60000; events.length < 1 && Date.now() < end;) await new Promise((r) => setTimeout(r, 20));
    const second = download("second export");
    for (const end = Date.now() + 60000; events.length < 2 && Date.now() < end;) await new Promise((r) => setTimeout(r, 20));
    return { events, urls: [first, second] };
  )JS");
  // The waiting loops end after 60 seconds without an error, so a missing event shows up here,
  // before the events are read by index.
  ASSERT_EQ(downloaded["events"].size(), 2u) << downloaded.dump();
  const auto first = downloads() / "pelmora-logs-2024-05-01.txt";
  // The same suggested name gets a number before its extension, and the first file keeps its
  // content.
  const auto second = downloads() / "pelmora-logs-2024-05-01 (1).txt";
  EXPECT_EQ(read_file(first), "第一次导出");
  EXPECT_EQ(read_file(second), "second export");
  for (int i = 0; i < 2; ++i) {
    const Json& event = downloaded["events"][i];
    EXPECT_EQ(event["ok"], true) << event.dump();
    // Each blob has its own URL, which ties the event to the download that caused it although both
    // asked for the same name.
    EXPECT_EQ(event["url"], downloaded["urls"][i]);
    EXPECT_EQ(event["path"], (i == 0 ? first : second).string());
    EXPECT_EQ(event["file_name"], (i == 0 ? first : second).filename().string());
    EXPECT_TRUE(event["error"].is_null());
  }

  // A download that cannot be written (its name is too long for the file system) is
  // reported as failed, and leaves no file.
  Json failed = app.eval(R"JS(
    const events = [];
    await window.__PELMORA__.listen("pelmora:download-finished", (e) => events.push(e.payload));
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob(["x"]));
    link.download = "日志".repeat(60) + ".txt";
    link.click();
    for (const end = Date.now() + 60000; events.length < 1 && Date.now() < end;) await new Promise((r) => setTimeout(r, 20));
    return events[0] ?? null;
  )JS");
  // The name has 120 characters of three bytes each plus ".txt", 364 bytes in all, where common
  // Linux file systems allow 255. The script returns null if no event came in time, which is
  // caught here before the fields are read.
  ASSERT_TRUE(failed.is_object()) << failed.dump();
  EXPECT_EQ(failed["ok"], false);
  EXPECT_TRUE(failed["path"].is_null());
  EXPECT_NE(failed["error"].get<std::string>().find("File name too long"), std::string::npos) << failed.dump();
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(downloads())) ++files;
  // The two files are the earlier downloads, so the failed one left not even an empty file.
  EXPECT_EQ(files, 2u);

  const auto file = home.dir() / "notes.txt";
  write_file(file, "keep me");
  // dump_json turns the path into a quoted JavaScript string. The outcome helper returns a
  // rejection as a value, so one refusal does not end the script, and the calls run one after
  // another on the same file.
  Json outcomes = app.eval("const path = " + dump_json(Json(file.string())) + ";" + R"JS(
    const outcome = async (name, args) => {
      try { return ["resolved", await window.__PELMORA__.invoke(name, args)]; } catch (e) { return ["rejected", String(e)]; }
    };
    return {
      fetch: await fetch("file:///x").then(() => "fetched", () => "failed"),
      fetchFile: await fetch("file://" + path).then(() => "fetched", () => "failed"),
      read: await outcome("plugin:fs|read_text_file", { path }),
      write: await outcome("plugin:fs|write_text_file", { path, data: "replaced" }),
      remove: await outcome("plugin:fs|remove", { path }),
      rename: await outcome("plugin:fs|rename", { oldPath: path, newPath: path + ".moved" }),
      readBack: await outcome("plugin:fs|read", { rid: 1 }),
      scope: await outcome("plugin:fs|scope-app-index", {}),
      setTitle: await outcome("plugin:window|set_title", { label: "main", title: "x" }),
      menu: await outcome("plugin:menu|append", {}),
      reveal: await outcome("plugin:opener|reveal_item_in_dir", { path }),
      withProgram: await outcome("plugin:opener|open_url", { url: "https://example.com/", with: "/bin/sh" }),
      isMaximized: await outcome("plugin:window|is_maximized", { label: "main" }),
    };
  )JS");
  // The refusals differ in kind: a known file command with a path outside its grant, a known
  // window command not granted to this window, and commands that do not exist at all.
  const std::string forbidden = "forbidden path: " + file.string();
  EXPECT_EQ(outcomes["fetch"], "failed");
  EXPECT_EQ(outcomes["fetchFile"], "failed");
  EXPECT_EQ(outcomes["read"], Json::array({"rejected", forbidden}));
  EXPECT_EQ(outcomes["write"], Json::array({"rejected", forbidden}));
  EXPECT_EQ(outcomes["remove"], Json::array({"rejected", forbidden}));
  EXPECT_EQ(outcomes["rename"], Json::array({"rejected", forbidden}));
  EXPECT_EQ(outcomes["readBack"], Json::array({"rejected", "resource id 1 is invalid"}));
  EXPECT_EQ(outcomes["scope"], Json::array({"rejected", "Command plugin:fs|scope-app-index not found"}));
  EXPECT_EQ(outcomes["setTitle"], Json::array({"rejected", "plugin:window|set_title not allowed on window main"}));
  EXPECT_EQ(outcomes["menu"], Json::array({"rejected", "Command plugin:menu|append not found"}));
  EXPECT_EQ(outcomes["reveal"], Json::array({"rejected", "Command plugin:opener|reveal_item_in_dir not found"}));
  EXPECT_EQ(outcomes["withProgram"], Json::array({"rejected", "plugin:opener|open_url cannot choose the program"}));
  // The one command here that resolves, which shows that the rejections do not come from a broken
  // bridge.
  EXPECT_EQ(outcomes["isMaximized"], Json::array({"resolved", false}));
  // The answers above are what the page was told; these checks look at the disk itself.
  EXPECT_EQ(read_file(file), "keep me");
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".moved"));
  // The refused open_url call did not fall back to the default handler.
  EXPECT_TRUE(opener.opened().empty());

  // The list must be empty before the next script adds errors on purpose: the refusals caught
  // above do not count as console errors.
  EXPECT_EQ(app.request(Json{{"console_errors", true}}), Json::array());
  app.eval(R"JS(
    console.error("加载日志失败:", new Error("boom"));
    setTimeout(() => { throw new TypeError("late"); });
    Promise.reject("nobody waits");
    await navigator.clipboard.writeText("日志已复制");
  )JS");
  // The late error and the rejection are reported after the script, once the page gets to them.
  app.eval(poll_page(R"JS(["TypeError: late", "Unhandled rejection: nobody waits"].every(
    (line) => window.__PELMORA_TEST_ERRORS__.includes(line)))JS"));
  // The page's own global handlers report the last two once more, in their words.
  const Json errors = app.request(Json{{"console_errors", true}});
  // Each line is searched for instead of comparing the whole list, since the page's handlers add
  // entries. The arguments of console.error are joined with a space, and an Error appears as its
  // name and message.
  for (const char* expected : {"加载日志失败: Error: boom", "Unhandled rejection: nobody waits", "TypeError: late"})
    EXPECT_NE(std::find(errors.begin(), errors.end(), Json(expected)), errors.end()) << expected << errors.dump();
  // Read through the test mode and not by the page, so the text did reach the clipboard.
  EXPECT_EQ(app.request(Json{{"clipboard", true}}), "日志已复制");
}

}  // namespace
}  // namespace pelmora::testing
