// Quitting the real app, by its window's close button and by the tray's 退出:
// with no job running it ends at once; while a link parse runs (its share link
// held by a loopback stand-in) it asks first, stays on "取消" and ends with 0 on "退出".
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>

#include "support/desktop_session.hpp"
#include "support/eventually.hpp"
#include "support/fake_desktop_services.hpp"
#include "support/stand_in.hpp"
#include "support/temp_home.hpp"

namespace pelmora::testing {
namespace {

// A platform whose every request is held until the test ends.
class HeldPlatform : public StandIn {
 public:
  HeldPlatform() {
    server().Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++arrived;
      gate.wait();
      res.status = 404;
    });
    start();
  }
  ~HeldPlatform() { gate.open(); }
  std::string share_link() const { return base_url() + "/s/7001?zaliqo.com"; }

  std::atomic<int> arrived{0};
  Gate gate;
};

class QuitQuestionWindow : public ::testing::Test {
 protected:
  // Starts a link parse that runs until the app ends, and waits until it is under way.
  void start_work(ShellProcess& app) {
    app.eval("window.__PELMORA__.invoke('parse_zaliqo_links_batch', { links: [" + dump_json(Json(platform.share_link())) +
             "] }).catch(() => {}); return 1;");
    ASSERT_TRUE(eventually([&] { return platform.arrived > 0; }));
    EXPECT_EQ(current_task_status(app), "running");
  }

  Json current_task_status(ShellProcess& app) {
    return app.eval("const t = await window.__PELMORA__.invoke('get_current_task'); return t && t.status;");
  }

  // The one open dialog, once it is there.
  Json open_question(ShellProcess& app) {
    Json dialogs;
    const bool open = eventually([&] { return (dialogs = app.request(Json{{"dialogs", true}})).size() == 1; },
                                 kStateDeadline, std::chrono::milliseconds(20));
    if (!open) ADD_FAILURE() << "no question: " << dialogs.dump() << "\n" << app.stderr_text();
    return open ? dialogs[0] : Json();
  }

  // "退出" ends the app before the driver can answer.
  void answer(ShellProcess& app, const Json& dialog, bool quit) {
    const Json request = {{"answer_dialog", dialog["id"]}, {"with", quit}};
    if (quit)
      app.send(request);
    else
      app.request(request);
  }

  TempHome home;
  HeldPlatform platform;
  VirtualDisplay display;
};

struct Way {
  const char* what;
  std::function<void(ShellProcess&, FakeDesktopServices&)> quit;
};

// Test listings name the way, not its bytes.
void PrintTo(const Way& way, std::ostream* os) { *os << way.what; }

void close_window(ShellProcess& app, FakeDesktopServices&) {
  app.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
}

// A loaded machine can take long to register the app's tray item (as in tray_test.cpp).
constexpr int kTraySeconds = 120;

void tray_quit(ShellProcess& app, FakeDesktopServices& desktop) {
  auto item = desktop.wait_for_item(kTraySeconds);
  ASSERT_TRUE(item) << app.stderr_text();
  const auto entries = desktop.wait_for_menu(*item, 4, kTraySeconds);
  ASSERT_EQ(entries.size(), 4u) << app.stderr_text();
  for (const auto& entry : entries)
    if (entry.label == "退出") desktop.click(*item, entry.id, false);
}

// Each case starts the app once, on a session bus of its own.
class QuitQuestionWays : public QuitQuestionWindow, public ::testing::WithParamInterface<Way> {
 protected:
  SessionBus bus;
  FakeDesktopServices desktop{bus.address()};
};

TEST_P(QuitQuestionWays, WithNoJobRunningTheAppEndsUnasked) {
  ShellProcess app(display.name(), bus.address());
  app.eval("return 1;");  // the page has loaded
  GetParam().quit(app, desktop);
  EXPECT_EQ(app.wait_exit(), 0) << app.stderr_text();
}

TEST_P(QuitQuestionWays, WhileAJobRunsItAsksStaysOnCancelAndEndsOnQuit) {
  ShellProcess app(display.name(), bus.address(), {{"ZALIQO_WEB_BASE", platform.base_url()}});
  start_work(app);

  GetParam().quit(app, desktop);
  const Json question = open_question(app);
  ASSERT_FALSE(question.is_null());
  EXPECT_EQ(question["message"], "有任务正在进行，确定退出吗？");
  EXPECT_EQ(question["labels"], Json::array({"取消", "退出"}));

  // 取消: the app goes on as it was, the job with it.
  answer(app, question, false);
  EXPECT_EQ(app.request(Json{{"dialogs", true}}), Json::array());
  EXPECT_EQ(current_task_status(app), "running");
  EXPECT_EQ(app.request(Json{{"window", "main"}})["visible"], true);

  // Asked again, 退出 ends the app.
  GetParam().quit(app, desktop);
  answer(app, open_question(app), true);
  EXPECT_EQ(app.wait_exit(), 0) << app.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(ByWay, QuitQuestionWays,
                         ::testing::Values(Way{"CloseButton", close_window}, Way{"TrayQuit", tray_quit}),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.what); });

class QuitQuestionTray : public QuitQuestionWindow {
 protected:
  SessionBus bus;
  FakeDesktopServices desktop{bus.address()};
};

TEST_F(QuitQuestionTray, AsksWithTheWindowHidden) {
  ShellProcess app(display.name(), bus.address(), {{"ZALIQO_WEB_BASE", platform.base_url()}});
  start_work(app);
  app.eval(R"JS(await window.__PELMORA__.invoke("hide_to_tray");)JS");
  ASSERT_TRUE(eventually([&] { return app.request(Json{{"window", "main"}})["visible"] == false; }));

  tray_quit(app, desktop);
  const Json question = open_question(app);
  ASSERT_FALSE(question.is_null());
  EXPECT_EQ(question["message"], "有任务正在进行，确定退出吗？");
  answer(app, question, true);
  EXPECT_EQ(app.wait_exit(), 0) << app.stderr_text();
}

}  // namespace
}  // namespace pelmora::testing
