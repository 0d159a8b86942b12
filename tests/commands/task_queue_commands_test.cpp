/*
 * Drives the task queue through its commands: adding, listing, pausing, cancelling and clearing
 * tasks, and refusing bad arguments. The commands and data::task_queue() work on the same queue
 * inside the test process, so a test can put a task into a state directly and then look at it
 * through a command. The exact counts need a queue that is empty when a test begins. The last test
 * uses the executable, where each command gets a process and a queue of its own.
 */
#include <gtest/gtest.h>

#include "commands/register_all.hpp"
#include "data/task_queue.hpp"
#include "ipc/app_handle.hpp"
#include "support/run_pelmora.hpp"
#include "support/temp_home.hpp"

namespace pelmora::commands {
namespace {

// Parses the arguments and calls the table with a new HeadlessApp each time, so calls share
// nothing but the state of the process, such as the queue.
ipc::Answer call(const std::string& name, const char* args = "{}") {
  return command_table().call({.command = name, .args = Json::parse(args)}, std::make_shared<ipc::HeadlessApp>());
}

// Returns a null value after recording an unexpected refusal. A command that has nothing to report
// also answers null, so the recorded failure is what tells the two apart.
Json ok(const std::string& name, const char* args = "{}") {
  auto a = call(name, args);
  EXPECT_TRUE(a.ok()) << name << ": " << (a.ok() ? "" : a.error());
  return a.ok() ? *a : Json();
}

// Puts the id in place of the first "ID": {"taskId":"ID"} with task_1 becomes {"taskId":"task_1"}.
// The search minds case, so the Id inside taskId is passed over. A template without "ID" makes
// replace throw.
std::string with_task(const char* json_template, const std::string& id) {
  std::string out = json_template;
  out.replace(out.find("ID"), 2, id);
  return out;
}

TEST(TaskQueueCommands, AllSixteenAreRegistered) {
  for (const char* name :
       {"add_transcription_task", "add_link_parsing_task", "add_download_task", "add_analysis_task", "pause_task",
        "resume_task", "cancel_task", "get_task_status", "get_task_info", "list_pending_tasks", "list_task_history",
        "list_all_tasks", "get_queue_stats", "get_current_task", "clear_task_history", "clear_pending_tasks"})
    EXPECT_TRUE(command_table().contains(name)) << name;
}

TEST(TaskQueueCommands, AddedTasksWaitInCallOrderAndCancelMovesThemToHistory) {
  std::string a = ok("add_transcription_task", R"({"videoPath":"/v/a.mp4","videoName":"a.mp4"})");
  // A blank path and an empty name are accepted: the task is queued, and its description is just
  // the fixed prefix.
  std::string b = ok("add_transcription_task", R"({"videoPath":" ","videoName":""})");
  ASSERT_NE(a, b);

  Json pending = ok("list_pending_tasks");
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0]["id"], a);
  EXPECT_EQ(pending[1]["id"], b);
  EXPECT_EQ(pending[1]["description"], "转写视频: ");
  for (const auto& t : pending) {
    EXPECT_EQ(t["status"], "pending");
    EXPECT_EQ(t["progress"], 0.0);
    EXPECT_TRUE(t["started_at"].is_null());
  }

  EXPECT_TRUE(ok("cancel_task", with_task(R"({"taskId":"ID"})", a).c_str()).is_null());
  Json history = ok("list_task_history");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["status"], "cancelled");
  EXPECT_TRUE(history[0]["completed_at"].is_string());
  EXPECT_EQ(ok("get_task_status", with_task(R"({"taskId":"ID"})", a).c_str()), "cancelled");

  // The finished task can still be looked up, but cancelling does not search the history, so a
  // second cancel says that the task does not exist.
  auto again = call("cancel_task", with_task(R"({"taskId":"ID"})", a).c_str());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "任务不存在: " + a);
}

TEST(TaskQueueCommands, LookupsStateChangesAndClearing) {
  auto& q = data::task_queue();
  // One task is put into each of three states: this one becomes the current task, the next fails
  // without having been taken, and the third stays pending.
  std::string slot = ok("add_link_parsing_task", R"({"links":[" a ",""]})");
  ASSERT_TRUE(q.take_task_into_current(slot));
  std::string failed = ok("add_download_task", R"({"url":"u","outputPath":"/o","videoName":"片"})");
  ASSERT_TRUE(q.fail_task(failed, "网络错误"));
  ok("add_analysis_task", R"({"content":"c","videoId":"v"})");

  // The links are counted as given, so " a " and the empty one make 2.
  EXPECT_EQ(ok("get_current_task")["description"], "解析链接: 2 个");
  EXPECT_EQ(ok("get_task_status", with_task(R"({"taskId":"ID"})", failed).c_str()), "failed");
  EXPECT_EQ(ok("get_task_info", with_task(R"({"taskId":"ID"})", failed).c_str())["error"], "网络错误");
  // Looking up an unknown id answers null and is not an error, unlike pausing or cancelling one.
  EXPECT_TRUE(ok("get_task_info", R"({"taskId":"task_0"})").is_null());
  EXPECT_TRUE(ok("get_task_status", R"({"taskId":"task_0"})").is_null());

  EXPECT_TRUE(ok("pause_task", with_task(R"({"taskId":"ID"})", slot).c_str()).is_null());
  auto refused = call("pause_task", with_task(R"({"taskId":"ID"})", slot).c_str());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "无效的状态转换: 任务状态 Paused 不能暂停");
  // The paused task still counts as running, since it keeps its place as the current task: 1
  // pending, 1 running and 1 failed make 3.
  EXPECT_EQ(dump_json(ok("get_queue_stats")),
            R"({"pending":1,"running":1,"completed":0,"failed":1,"cancelled":0,"total":3})");

  EXPECT_TRUE(ok("clear_pending_tasks").is_null());
  EXPECT_EQ(ok("get_queue_stats")["total"], ok("list_all_tasks").size());
  // Clearing the pending tasks takes one of the three away; the paused and the failed one stay.
  EXPECT_EQ(ok("list_all_tasks").size(), 2u);
  EXPECT_TRUE(ok("clear_task_history").is_null());
  // Clearing an empty history succeeds too. The paused task survives both calls and can still be
  // resumed.
  EXPECT_TRUE(ok("clear_task_history").is_null());
  EXPECT_EQ(ok("list_all_tasks").size(), 1u);
  EXPECT_TRUE(ok("resume_task", with_task(R"({"taskId":"ID"})", slot).c_str()).is_null());
}

TEST(TaskQueueCommands, ArgumentsAreDecodedInOrderBeforeTheQueueIsTouched) {
  struct Row {
    const char* command;
    const char* args;
    const char* prefix;
  };
  // In the first row url is missing and outputPath has the wrong type, and the error names url, so
  // url is decoded first. The second row supplies url and so gets as far as outputPath.
  const Row rows[] = {
      {"add_download_task", R"({"outputPath":1})", "invalid args `url` for command `add_download_task`: "},
      {"add_download_task", R"({"url":"u","outputPath":1})",
       "invalid args `outputPath` for command `add_download_task`: "},
      {"add_link_parsing_task", R"({"links":"one"})", "invalid args `links` for command `add_link_parsing_task`: "},
      {"cancel_task", R"({})", "invalid args `taskId` for command `cancel_task`: "},
  };
  for (const Row& row : rows) {
    auto a = call(row.command, row.args);
    ASSERT_FALSE(a.ok()) << row.command;
    // rfind from position 0 tests whether the text starts with the prefix; the rest of the message
    // is left open.
    EXPECT_EQ(a.error().rfind(row.prefix, 0), 0u) << a.error();
  }
  EXPECT_TRUE(data::task_queue().list_all().empty());
}

TEST(TaskQueueCommands, EndToEndThroughTheExecutable) {
  testing::TempHome home;
  auto added = testing::invoke_pelmora("add_analysis_task", R"({"content":"c","videoId":"v"})");
  EXPECT_EQ(added.exit_code, 0) << added.err;
  EXPECT_TRUE(added.out.rfind("\"task_", 0) == 0) << added.out;

  auto stats = testing::invoke_pelmora("get_queue_stats");
  // The task added above is gone: the queue lives in memory only, so the next process starts with
  // all counts at 0.
  EXPECT_EQ(stats.out, "{\"pending\":0,\"running\":0,\"completed\":0,\"failed\":0,\"cancelled\":0,\"total\":0}\n");

  auto paused = testing::invoke_pelmora("pause_task", R"({"taskId":"task_1"})");
  EXPECT_NE(paused.exit_code, 0);
  EXPECT_NE(paused.err.find("任务不存在: task_1"), std::string::npos) << paused.err;
}

}  // namespace
}  // namespace pelmora::commands
