/*
 * Checks the small window commands at two levels. Most calls go straight to the command table with
 * a RecordingApp, which lists what was asked of the window, so both the answer and the side effect
 * can be compared. The last test runs the executable instead, where there is no window and the
 * results appear as exit code, standard output and standard error.
 */
#include <gtest/gtest.h>

#include "commands/register_all.hpp"
#include "support/recording_app.hpp"
#include "support/run_pelmora.hpp"
#include "support/temp_home.hpp"

namespace pelmora::commands {
namespace {

using testing::RecordingApp;

// Takes the arguments as JSON text, so a case can state precisely which members are missing, null
// or extra.
ipc::Answer call(const std::string& name, const char* json, const std::shared_ptr<ipc::AppHandle>& app) {
  return command_table().call({.command = name, .args = Json::parse(json)}, app);
}

TEST(WindowCommands, AnswerAtOnceAndActOnTheApp) {
  auto recorder = std::make_shared<RecordingApp>();
  // Two pointers to one object: the commands receive it as an AppHandle, while the test reads the
  // actions through the derived type.
  std::shared_ptr<ipc::AppHandle> app = recorder;
  struct Case {
    const char* command;
    const char* args;
    Json answer;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"greet", R"({"name":"小明"})", Json("你好，小明！欢迎使用Pelmora！"), {}},
      // Extra members are ignored.
      {"greet", R"({"name":"","other":1})", Json("你好，！欢迎使用Pelmora！"), {}},
      {"show_window", R"({})", nullptr, {"show main"}},
      {"hide_to_tray", R"({"ignored":true})", nullptr, {"hide main"}},
      {"send_notification", R"({"title":"T","body":"B"})", nullptr, {R"(emit notification {"body":"B","title":"T"})"}},
      {"update_tray_tooltip", R"({"tooltip":"3 个任务"})", nullptr, {"tooltip main 3 个任务"}},
  };
  for (const auto& c : cases) {
    // The recorder is shared by the cases, so it is emptied first; otherwise "hide main" would be
    // compared together with the earlier "show main".
    recorder->actions.clear();
    auto answer = call(c.command, c.args, app);
    ASSERT_TRUE(answer.ok()) << c.command << ": " << answer.error();
    EXPECT_EQ(*answer, c.answer) << c.command;
    EXPECT_EQ(recorder->actions, c.actions) << c.command;
  }
}

TEST(WindowCommands, BadArgumentsAreRejectedBeforeAnythingHappens) {
  auto recorder = std::make_shared<RecordingApp>();
  std::shared_ptr<ipc::AppHandle> app = recorder;
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"greet", R"({})", "invalid args `name` for command `greet`: command greet missing required key name"},
      {"send_notification", R"({"body":"B"})",
       "invalid args `title` for command `send_notification`: command send_notification missing required key title"},
      {"update_tray_tooltip", R"({"tooltip":null})", "invalid args `tooltip` for command `update_tray_tooltip`: "},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args, app);
    ASSERT_FALSE(answer.ok()) << c.command;
    // A prefix check, because the null tooltip's message goes on with details that the table
    // leaves out after the colon.
    EXPECT_EQ(answer.error().rfind(c.error, 0), 0u) << answer.error();
  }
  // The list is not cleared between cases, so one check covers them all.
  EXPECT_TRUE(recorder->actions.empty());
}

TEST(WindowCommands, RunWithoutAWindowThroughTheExecutable) {
  testing::TempHome home;
  auto greet = testing::invoke_pelmora("greet", R"({"name":"小明"})");
  EXPECT_EQ(greet.exit_code, 0) << greet.err;
  // Standard output holds the answer as JSON, quotes included, and one newline.
  EXPECT_EQ(greet.out, "\"你好，小明！欢迎使用Pelmora！\"\n");
  // Without a window the notification event still goes out, to standard error.
  auto notify = testing::invoke_pelmora("send_notification", R"({"title":"T","body":"B"})");
  EXPECT_EQ(notify.exit_code, 0) << notify.err;
  EXPECT_EQ(notify.out, "null\n");
  // Searches within standard error rather than comparing it whole, so other lines there do not
  // matter.
  EXPECT_NE(notify.err.find(R"(event notification {"body":"B","title":"T"})"), std::string::npos) << notify.err;
}

}  // namespace
}  // namespace pelmora::commands
