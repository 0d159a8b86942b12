// The real app in a private Xvfb display with its own session bus, driven
// through pelmora-driven's test driver (see tests/support/driven/test_driver.cpp).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "support/desktop_session.hpp"
#include "support/eventually.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"

namespace pelmora::testing {
namespace {

// Polls a page condition: the body returns a value once ready, null before.
constexpr const char* kWaitFor = R"JS(
  for (const end = Date.now() + 60000; Date.now() < end;) {
    const v = (CHECK)();
    if (v !== null && v !== undefined) return v;
    await new Promise((r) => setTimeout(r, 20));
  }
  return null;
)JS";

std::string wait_for(const std::string& check) {
  std::string body = kWaitFor;
  body.replace(body.find("CHECK"), 5, check);
  return body;
}

class ShellTest : public ::testing::Test {
 protected:
  TempHome home;
  VirtualDisplay display;
  SessionBus bus;
};

TEST_F(ShellTest, WindowOpensGreetsThroughThePageAndClosingEndsWithZero) {
  ShellProcess app(display.name(), bus.address());

  Json window = app.request(Json{{"window", "main"}});
  EXPECT_EQ(window["title"], "Pelmora");
  EXPECT_EQ(window["decorated"], false);
  EXPECT_EQ(window["visible"], true);
  EXPECT_EQ(window["width"], 1200);
  EXPECT_EQ(window["height"], 800);
  // Centred on the 1600 x 1200 screen.
  EXPECT_EQ(window["x"], 200);
  EXPECT_EQ(window["y"], 200);
  EXPECT_EQ(window["icon_width"], 32);
  EXPECT_EQ(window["icon_height"], 32);
  EXPECT_EQ(window["uri"], "pelmora://localhost/index.html");
  // Named after its desktop entry: the Wayland app id and the X11 class.
  EXPECT_EQ(window["program_name"], "com.zaliqo.pelmora");

  // The embedded front end replaced its loader with the shell, and its page reaches
  // the back end through the bridge.
  Json shell = app.eval(
      wait_for(R"JS(() => document.querySelector('nav [aria-current="page"]')?.getAttribute("aria-label") ?? null)JS"));
  EXPECT_EQ(shell, "本地视频");
  EXPECT_EQ(app.eval("return document.querySelector('#app-loader') === null;"), true);
  Json greeting = app.eval(R"JS(return await window.__PELMORA__.invoke("greet", { name: "小明" });)JS");
  EXPECT_EQ(greeting, "你好，小明！欢迎使用Pelmora！");

  // A snapshot of what the page shows now, kept in the build folder.
  const std::string png = std::string(PELMORA_BUILD_DIR) + "/shell-window.png";
  std::filesystem::remove(png);
  Json shot = app.request(Json{{"snapshot", png}});
  EXPECT_EQ(shot["width"], 1200);
  EXPECT_EQ(shot["height"], 800);
  EXPECT_EQ(read_file(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  // The window cannot be made smaller than 900 x 600.
  app.request(Json{{"resize", "main"}, {"width", 500}, {"height", 400}});
  Json shrunk;
  eventually(
      [&] {
        shrunk = app.request(Json{{"window", "main"}});
        return shrunk["width"] != 1200;
      },
      kStateDeadline, std::chrono::milliseconds(20));
  EXPECT_EQ(shrunk["width"], 900);
  EXPECT_EQ(shrunk["height"], 600);

  // The page's own close request ends the app with 0.
  app.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
  EXPECT_EQ(app.wait_exit(), 0) << app.stderr_text();
}

TEST_F(ShellTest, BackEndEventsReachThePageAndEarlyOnesAreHeldUntilItListens) {
  ShellProcess app(display.name(), bus.address());

  // A command's event reaches a listener of the page.
  app.eval(R"JS(
    window.notes = [];
    await window.__PELMORA__.listen("notification", (e) => window.notes.push(e.event + ": " + JSON.stringify(e.payload)));
    await window.__PELMORA__.invoke("send_notification", { title: "标题", body: "正文" });
  )JS");
  Json shown = app.eval(wait_for(R"JS(() => window.notes[0] ?? null)JS"));
  EXPECT_EQ(shown, R"(notification: {"body":"正文","title":"标题"})");

  // An event sent from another thread before anyone listens is held, then delivered;
  // U+2028 and U+2029 inside the payload must not break the delivering script.
  const std::string tricky = "a\u2028b\u2029c</script>\"'\\";
  app.request(Json{{"emit", "early-event"}, {"payload", Json{{"text", tricky}, {"n", 1}}}});
  app.request(Json{{"emit", "early-event"}, {"payload", Json{{"text", "second"}, {"n", 2}}}});
  Json early = app.eval(R"JS(
    window.early = [];
    window.stopEarly = await window.__PELMORA__.listen("early-event", (e) => window.early.push(e));
  )JS" + wait_for(R"JS(() => window.early.length === 2 ? window.early : null)JS"));
  ASSERT_TRUE(early.is_array()) << early.dump();
  EXPECT_EQ(early[0]["event"], "early-event");
  EXPECT_EQ(early[0]["payload"]["text"], tricky);
  EXPECT_EQ(early[1]["payload"]["n"], 2);
  EXPECT_TRUE(early[0]["id"].is_number());

  // Once the page stopped listening, later events no longer reach that handler.
  app.eval("await window.stopEarly();");
  app.request(Json{{"emit", "early-event"}, {"payload", 3}});
  app.eval(R"JS(await window.__PELMORA__.invoke("greet", { name: "x" });)JS");  // one more round trip
  EXPECT_EQ(app.eval("return window.early.length;"), 2);

  // exit_app ends the event loop and the process with 0 (its answer may not arrive first).
  app.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("exit_app");)JS"}});
  EXPECT_EQ(app.wait_exit(), 0) << app.stderr_text();
}

TEST_F(ShellTest, OnlyTheAppsOwnPagesReachTheBackEnd) {
  ShellProcess app(display.name(), bus.address());
  // A frame of another origin never loads, so its script cannot post a call to the call scheme.
  app.eval(R"JS(
    window.notes = [];
    await window.__PELMORA__.listen("notification", (e) => window.notes.push(e.payload));
  )JS");
  Json frames = app.eval(R"JS(
    const messages = [];
    window.addEventListener("message", (e) => messages.push(e.data));
    const script = `<script>
      parent.postMessage("bridge:" + typeof window.__PELMORA__, "*");
      fetch("pelmora-ipc://localhost/send_notification",
            { method: "POST", body: JSON.stringify({ title: "from-frame", body: "x" }) });
    </script>`;
    const data = document.createElement("iframe");
    data.src = "data:text/html," + encodeURIComponent(script);
    const inline = document.createElement("iframe");
    inline.sandbox = "allow-scripts";
    inline.srcdoc = script;
    document.body.append(data, inline);
    await new Promise((r) => setTimeout(r, 1000));
    return messages;
  )JS");
  EXPECT_EQ(frames, Json::array());

  // The command never ran: after a later round trip the page has seen no notification.
  app.eval(R"JS(await window.__PELMORA__.invoke("greet", { name: "x" });)JS");
  EXPECT_EQ(app.eval(R"JS(return window.notes.length;)JS"), 0);

  // The app's own page may send only the plug-in commands granted to its window;
  // the file system's scope holds no path, and the opener opens web, mail and phone addresses only.
  Json refusals = app.eval(R"JS(
    const outcome = async (name, args) => {
      try { await window.__PELMORA__.invoke(name, args); return "resolved"; } catch (e) { return String(e); }
    };
    return [
      await outcome("plugin:fs|read_text_file", { path: "/etc/passwd" }),
      await outcome("plugin:shell|execute", {}),
      await outcome("plugin:opener|open_url", { url: "file:///etc/passwd" }),
      await outcome("plugin:opener|open_url", { url: "javascript:alert(1)" }),
      await outcome("plugin:event|listen", { event: "x" }),
    ];
  )JS");
  EXPECT_EQ(refusals, Json::array({"forbidden path: /etc/passwd", "plugin:shell|execute not allowed on window main",
                                   "not allowed to open file:///etc/passwd", "not allowed to open javascript:alert(1)",
                                   "plugin:event|listen needs a numeric `handler`"}));

  // The window cannot be navigated away from the app: the page and its bridge stay.
  for (const char* away : {"about:blank", "about:srcdoc", "data:text/html,x"})
    app.eval(std::string("location.href = '") + away + "'; await new Promise((r) => setTimeout(r, 300));");
  Json stayed = app.eval(R"JS(
    return [location.href, typeof window.__PELMORA__, await window.__PELMORA__.invoke("greet", { name: "x" })];
  )JS");
  EXPECT_EQ(stayed, Json::array({"pelmora://localhost/index.html", "object", "你好，x！欢迎使用Pelmora！"}));
}

TEST_F(ShellTest, DeepAndWideCallsNeitherCrashNorBlockTheWindow) {
  ShellProcess app(display.name(), bus.address());
  // 100,000 levels and a member after them (200 KB): refused with a clear text.
  Json deep = app.eval(R"JS(
    const body = '{"name":' + "[".repeat(100000) + "]".repeat(100000) + ',"x":1}';
    const reply = await fetch("pelmora-ipc://localhost/greet", { method: "POST", body });
    return [reply.status, await reply.json()];
  )JS");
  EXPECT_EQ(deep, Json::array({400, "IPC call refused: invalid JSON arguments: JSON nested deeper than 128 levels"}));

  // 160,000 keys (2.5 MB) are read off the window's thread (bench_page_calls measures its stalls).
  Json wide = app.eval(R"JS(
    const args = { name: "宽" };
    for (let i = 0; i < 160000; i++) args["key" + i] = i;
    return await window.__PELMORA__.invoke("greet", args);
  )JS");
  EXPECT_EQ(wide, "你好，宽！欢迎使用Pelmora！");
  Json window = app.request(Json{{"window", "main"}});
  EXPECT_EQ(window["visible"], true);
  EXPECT_EQ(app.eval(R"JS(return await window.__PELMORA__.invoke("greet", { name: "x" });)JS"),
            "你好，x！欢迎使用Pelmora！");
}

// CPU time (in clock ticks) the app's threads have used: the window's thread (the
// process's first) and the thread that reads the page's calls.
struct ThreadTimes {
  long window = 0;
  long reader = 0;
};

ThreadTimes thread_times(pid_t pid) {
  ThreadTimes times;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After the name in parentheses: state is field 3, utime and stime fields 14 and 15.
    const auto close = stat.rfind(')');
    const std::string name = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int field = 3; field < 14; ++field) fields >> skip;
    long user = 0, system = 0;
    fields >> user >> system;
    if (task.path().filename() == std::to_string(pid)) times.window = user + system;
    if (name == "pelmora-ordered") times.reader = user + system;
  }
  return times;
}

// A 60 MiB argument is read, decoded, run and encoded on the reader's thread: the
// window's thread only hands the bytes over (bench_page_calls times its stalls).
TEST_F(ShellTest, ALargeCallIsReadDecodedAndAnsweredOffTheWindowThread) {
  ShellProcess app(display.name(), bus.address());
  app.eval(R"JS(await window.__PELMORA__.invoke("greet", { name: "x" });)JS");
  const ThreadTimes before = thread_times(app.pid());
  Json length = app.eval(R"JS(
    const name = "名".repeat(20 * 1024 * 1024);
    const reply = await window.__PELMORA__.invoke("greet", { name });
    return reply.length - name.length;
  )JS");
  const ThreadTimes after = thread_times(app.pid());
  EXPECT_EQ(length, 16);  // "你好，" and "！欢迎使用Pelmora！" around the name
  EXPECT_GT(after.reader - before.reader, after.window - before.window)
      << "reader " << after.reader - before.reader << " ticks, window " << after.window - before.window;
}

TEST_F(ShellTest, PageStorageSurvivesARestart) {
  {
    ShellProcess first(display.name(), bus.address());
    first.eval(R"JS(localStorage.setItem("agreement_accepted", "true");)JS");
    first.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
    ASSERT_EQ(first.wait_exit(), 0) << first.stderr_text();
  }
  // The profile lives in the data root's WebView2 folder.
  EXPECT_TRUE(std::filesystem::is_directory(home.root() / "WebView2"));
  ShellProcess second(display.name(), bus.address());
  EXPECT_EQ(second.eval(R"JS(return localStorage.getItem("agreement_accepted");)JS"), "true");
}

TEST_F(ShellTest, WithoutUsablePathsTheWindowStillOpensWithTheLocalProfile) {
  std::filesystem::remove_all(home.data_home());
  write_file(home.data_home(), "not a folder");
  ShellProcess app(display.name(), bus.address());
  EXPECT_EQ(app.eval(R"JS(return await window.__PELMORA__.invoke("greet", { name: "小明" });)JS"),
            "你好，小明！欢迎使用Pelmora！");
  const std::string err = app.stderr_text();
  EXPECT_NE(err.find("路径管理器初始化失败: "), std::string::npos) << err;
  EXPECT_NE(err.find("首次运行初始化失败: "), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::is_directory(home.state_home() / "ZaliqoPelmora" / "WebView2"));
}

TEST(ShellWithoutDisplay, EndsWith101AndSaysWhy) {
  TempHome home;
  auto env = gui_environment("", "");
  env["DISPLAY"] = std::nullopt;
  char pattern[] = "/tmp/pelmora-nodisplay-XXXXXX";
  int fd = ::mkstemp(pattern);
  ASSERT_GE(fd, 0);
  ::close(fd);
  {
    TestChild app(
        TestChild::Options{{PELMORA_SHELL_TEST_EXECUTABLE}, env, false, false, std::filesystem::path(pattern), false});
    EXPECT_EQ(app.wait(60), 101);
  }
  const std::string err = read_file(pattern);
  std::filesystem::remove(pattern);
  EXPECT_EQ(err.rfind("Failed to setup app: ", 0), 0u) << err;
}

}  // namespace
}  // namespace pelmora::testing
