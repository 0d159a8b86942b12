/*
 * Checks the tray menu against a RecordingApp, which notes each effect as a line of text in order.
 * init_tray may be called once per app and builds the menu; handle_menu_event then maps an item's
 * id to actions. Navigation and quitting go through callbacks the caller passes in, so the tests
 * can see when they are called and delay the end of the process.
 */
#include "core/tray/tray.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "commands/window.hpp"
#include "support/recording_app.hpp"

namespace pelmora::core::tray {
namespace {

using testing::RecordingApp;
using Actions = std::vector<std::string>;

TEST(Tray, FirstCallCreatesTheMenuASecondOneFails) {
  RecordingApp app;
  ASSERT_TRUE(init_tray(app).ok());
  ASSERT_EQ(app.trays.size(), 1u);
  const auto& tray = app.trays[0];
  EXPECT_EQ(tray.id, "main");
  EXPECT_EQ(tray.tooltip, "Pelmora");
  ASSERT_EQ(tray.menu.size(), 4u);
  EXPECT_EQ(tray.menu[0].id, "show");
  EXPECT_EQ(tray.menu[0].text, "显示主窗口");
  EXPECT_EQ(tray.menu[1].id, "tasks");
  EXPECT_EQ(tray.menu[1].text, "任务队列");
  EXPECT_TRUE(tray.menu[2].separator);
  EXPECT_EQ(tray.menu[3].id, "quit");
  EXPECT_EQ(tray.menu[3].text, "退出");

  auto again = init_tray(app);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "托盘已初始化");
  EXPECT_EQ(app.trays.size(), 1u);
}

TEST(Tray, AFailedFirstCallStillCountsAsTheOneCall) {
  RecordingApp app;
  app.tray_fails = true;
  auto first = init_tray(app);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "no tray host");
  // The tray host works again from here on, so the second error can come only from the earlier
  // call having been counted.
  app.tray_fails = false;
  auto second = init_tray(app);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "托盘已初始化");
  EXPECT_TRUE(app.trays.empty());
}

TEST(Tray, MenuItemsActOnTheMainWindowAndTheProcess) {
  struct Case {
    const char* item;
    Actions expected;
  };
  const Case cases[] = {
      // The page hears "navigate" before the window shows.
      {"tasks", {R"(emit navigate "/tasks")", "show main"}},
      {"show", {"show main"}},
      {"quit", {"quit?", "exit_now 0"}},
      {"Quit", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    RecordingApp app;
    // The leave callback notes "quit?" and calls end at once, so "exit_now 0" after it shows that
    // the exit comes from end. Ids match exactly: "Quit" does nothing.
    handle_menu_event(
        app, c.item, [&app](std::string_view route) { app.emit("navigate", Json(route)); },
        [&app](std::function<void()> end) {
          app.actions.push_back("quit?");
          end();
        });
    EXPECT_EQ(app.actions, c.expected) << c.item;
  }
}

TEST(Tray, QuitWaitsForLeaveAndEndsOnlyThen) {
  RecordingApp app;
  std::function<void()> held;
  handle_menu_event(
      app, "quit", [](std::string_view) {}, [&held](std::function<void()> end) { held = std::move(end); });
  // Asking to quit has no effect of its own until the callback's end function runs.
  EXPECT_TRUE(app.actions.empty());
  ASSERT_TRUE(held);
  held();
  EXPECT_EQ(app.actions, Actions{"exit_now 0"});
}

TEST(Tray, NotificationPayloadHasBodyBeforeTitle) {
  RecordingApp app;
  commands::emit_notification(app, "标题", "正文");
  EXPECT_EQ(app.actions, Actions{R"(emit notification {"body":"正文","title":"标题"})"});
}

}  // namespace
}  // namespace pelmora::core::tray
