// The tray and the notification plug-in of the real executable, seen from a
// stand-in tray host and notification service on the app's session bus.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "support/desktop_session.hpp"
#include "support/eventually.hpp"
#include "support/fake_desktop_services.hpp"
#include "support/temp_home.hpp"

namespace pelmora::testing {
namespace {

class TrayTest : public ::testing::Test {
 protected:
  TempHome home;
  VirtualDisplay display;
  SessionBus bus;
  FakeDesktopServices desktop{bus.address()};
};

// A loaded machine (a full `make test`) can take long to start the app and
// register its tray item: every step waits for the state it checks, up to this.
constexpr auto kDeadline = std::chrono::seconds(120);

// Asks `probe` until it answers true or the deadline passes; answers the last answer.
bool eventually(const std::function<bool()>& probe) {
  return testing::eventually(probe, kDeadline, std::chrono::milliseconds(50));
}

// Polls the page until `check` (an expression) is truthy; answers its last value.
Json page_value_once(ShellProcess& app, const std::string& check) {
  return app.eval("const end = Date.now() + 90000; while (Date.now() < end) { const v = " + check +
                  "; if (v) return v; await new Promise((r) => setTimeout(r, 20)); } return null;");
}

bool window_visible(ShellProcess& app) { return app.request(Json{{"window", "main"}})["visible"] == true; }

TEST_F(TrayTest, MenuShowsFourEntriesTasksNavigatesThePageAndQuitEndsWithZero) {
  ShellProcess app(display.name(), bus.address());
  app.eval("return 1;");  // the page has loaded: start-up, tray included, is done
  auto item = desktop.wait_for_item(static_cast<int>(kDeadline.count()));
  ASSERT_TRUE(item) << app.stderr_text();

  const std::vector<MenuEntryView> entries = desktop.wait_for_menu(*item, 4, static_cast<int>(kDeadline.count()));
  ASSERT_EQ(entries.size(), 4u) << app.stderr_text();

  // The tooltip lives in the item's title; the image is the window's default icon.
  EXPECT_EQ(desktop.item_text_property(*item, "Title"), "Pelmora");
  const std::string icon_folder = desktop.item_text_property(*item, "IconThemePath");
  const std::string icon = read_file(icon_folder + "/" + desktop.item_text_property(*item, "IconName") + ".png");
  EXPECT_EQ(icon.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(entries[0].label, "显示主窗口");
  EXPECT_EQ(entries[1].label, "任务队列");
  EXPECT_EQ(entries[2].type, "separator");
  EXPECT_EQ(entries[3].label, "退出");
  for (const auto& entry : entries) EXPECT_TRUE(entry.visible && entry.enabled) << entry.label;

  app.eval(R"JS(await window.__PELMORA__.invoke("update_tray_tooltip", { tooltip: "2 个任务进行中" });)JS");
  std::string title;
  EXPECT_TRUE(eventually([&] { return (title = desktop.item_text_property(*item, "Title")) == "2 个任务进行中"; }))
      << title;

  // Hidden to the tray, the window comes back through 任务队列 and the page shows its task view.
  app.eval(R"JS(await window.__PELMORA__.invoke("hide_to_tray");)JS");
  EXPECT_TRUE(eventually([&] { return !window_visible(app); }));
  desktop.click(*item, entries[1].id);
  EXPECT_EQ(
      page_value_once(app, R"(document.querySelector('nav [aria-label="任务队列"][aria-current="page"]') !== null)"),
      true);
  EXPECT_TRUE(eventually([&] { return window_visible(app); }));

  desktop.click(*item, entries[3].id, false);
  EXPECT_EQ(app.wait_exit(), 0) << app.stderr_text();
}

TEST_F(TrayTest, PageNotificationsGoToTheNotificationService) {
  ShellProcess app(display.name(), bus.address());
  app.eval(R"JS(new Notification("下载完成", { body: "视频已保存" });)JS");
  auto shown = desktop.wait_for_notification(static_cast<int>(kDeadline.count()));
  ASSERT_TRUE(shown) << app.stderr_text();
  EXPECT_EQ(shown->app_name, "Pelmora");
  EXPECT_EQ(shown->summary, "下载完成");
  EXPECT_EQ(shown->body, "视频已保存");
}

// Tray hosts that the app meets on a slow or busy desktop: its item still gets
// there, with a menu that works.
struct HostCase {
  const char* name;
  DesktopServicesOptions host;
};

// Test listings name the case, not its bytes.
void PrintTo(const HostCase& host, std::ostream* os) { *os << host.name; }

class TrayHostTest : public ::testing::TestWithParam<HostCase> {
 protected:
  TempHome home;
  VirtualDisplay display;
  SessionBus bus;
};

TEST_P(TrayHostTest, TheItemReachesTheHostAndItsQuitEndsTheApp) {
  FakeDesktopServices desktop(bus.address(), GetParam().host);
  ShellProcess app(display.name(), bus.address());
  app.eval("return 1;");  // the page has loaded: the tray is made
  if (!GetParam().host.watcher_at_start) desktop.start_watcher();

  auto item = desktop.wait_for_item(static_cast<int>(kDeadline.count()));
  ASSERT_TRUE(item) << app.stderr_text();
  const auto entries = desktop.wait_for_menu(*item, 4, static_cast<int>(kDeadline.count()));
  ASSERT_EQ(entries.size(), 4u) << app.stderr_text();
  EXPECT_EQ(entries[3].label, "退出");
  desktop.click(*item, entries[3].id, false);
  EXPECT_EQ(app.wait_exit(), 0) << app.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Hosts, TrayHostTest,
                         ::testing::Values(HostCase{"StartingAfterTheApp", {.watcher_at_start = false}},
                                           // The indicator library gives up after a failed registration.
                                           HostCase{"RefusingTheFirstRegistration", {.refused_registrations = 1}}),
                         [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

TEST(TrayWithoutBus, AppRunsWithoutTrayAndSaysWhy) {
  TempHome home;
  VirtualDisplay display;
  ShellProcess app(display.name(), "");
  Json greeting = app.eval(R"JS(return await window.__PELMORA__.invoke("greet", { name: "小明" });)JS");
  EXPECT_EQ(greeting, "你好，小明！欢迎使用Pelmora！");
  // Without a tray the tooltip command still answers null.
  EXPECT_EQ(app.eval(R"JS(return await window.__PELMORA__.invoke("update_tray_tooltip", { tooltip: "x" });)JS"),
            nullptr);
  // A notification without a service fails the page's call, not the app.
  Json failed = app.eval(R"JS(
    try { await window.__PELMORA__.invoke("plugin:notification|notify", { options: { title: "t" } }); return "shown"; }
    catch (e) { return "failed"; })JS");
  EXPECT_EQ(failed, "failed");
  EXPECT_NE(app.stderr_text().find("系统托盘初始化失败: "), std::string::npos) << app.stderr_text();
  app.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
  EXPECT_EQ(app.wait_exit(), 0) << app.stderr_text();
}

}  // namespace
}  // namespace pelmora::testing
