/*
 * Checks how logs are read, listed, cleared and shown in a file manager, with a temporary home in
 * place of the user's. Each test sets up the home first, plants files or obstacles in it, then
 * runs a command and compares the exact answer. invoke_pelmora goes through the executable and
 * yields exit code, stdout and stderr; call_command yields the command's value or error directly.
 * Environment changes such as PATH must be made before the command starts, since they decide which
 * opener it finds.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "support/call_command.hpp"
#include "support/eventually.hpp"
#include "support/run_pelmora.hpp"
#include "support/temp_home.hpp"
#include "utils/json/json.hpp"
#include "utils/text/time.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::invoke_pelmora;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

// The executable reads the real clock, so the fixtures use today's UTC date.
std::string todays_name() { return "app.log." + utc_date_text(std::chrono::system_clock::now()); }

// Sorting makes the comparison independent of the order in which the files are listed.
std::vector<std::string> sorted_strings(const std::string& json_text) {
  auto names = Json::parse(json_text).get<std::vector<std::string>>();
  std::sort(names.begin(), names.end());
  return names;
}

// Nothing can be created below a data home that is a file (tests run as root,
// so permissions would not stop them).
void make_data_home_a_file(const TempHome& home) {
  // The folder has to go first, because a file cannot be written over a directory. Creating
  // anything below the path then fails with "Not a directory".
  fs::remove_all(home.data_home());
  write_file(home.data_home(), "a file instead of the data home");
}

TEST(LogCommands, GetLogsAndGetLogFilesThroughTheExecutable) {
  TempHome home;
  fs::path logs = home.root() / "logs";
  // The file is named for today, but its entries carry fixed times so that the answers can be
  // compared word for word.
  write_file(logs / todays_name(),
             "2026-01-01T00:00:01.000000Z  WARN first warning\n"
             "2026-01-01T00:00:02.000000Z  INFO chatter\n"
             "2026-01-01T00:00:03.000000Z  WARN second warning\n"
             "2026-01-01T00:00:04.000000Z  WARN third warning\n");
  write_file(logs / "app.log.2020-01-01", "2020-01-01T00:00:00.000000Z  WARN old day\n");
  // Must not appear in the get_log_files answer below.
  write_file(logs / "notes.txt", "");

  // "Warn" matches WARN whatever the case. Of the three warnings in this file, limit 2 keeps the
  // newest two, newest first, and the INFO line is filtered out.
  auto out = invoke_pelmora("get_logs", R"({"level":"Warn","limit":2})");
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out, R"([{"timestamp":"2026-01-01T00:00:04.000000Z","level":"WARN","message":"third warning"},)"
                     R"({"timestamp":"2026-01-01T00:00:03.000000Z","level":"WARN","message":"second warning"}])"
                     "\n");

  // The run's own set-up lines land in today's file as well.
  out = invoke_pelmora("get_logs", R"({"level":"INFO"})");
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_NE(out.out.find(R"("level":"INFO","message":"日志系统初始化完成")"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find(R"("message":"chatter")"), std::string::npos);

  // A negative limit is refused as an argument error, with nothing on stdout.
  out = invoke_pelmora("get_logs", R"({"limit":-1})");
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err, "invalid args `limit` for command `get_logs`: invalid value: integer `-1`, expected u64\n");

  out = invoke_pelmora("get_log_files");
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(sorted_strings(out.out), (std::vector<std::string>{"app.log.2020-01-01", todays_name()}));
}

TEST(LogCommands, ASettingWithALineFeedCannotForgeAnEntry) {
  TempHome home;
  // Every start logs the provider; a line feed in it used to open a line of its own.
  auto out =
      invoke_pelmora("set_setting", R"({"key":"ai_provider","value":"x\n2026-01-01T00:00:00.000000Z ERROR forged"})");
  ASSERT_EQ(out.exit_code, 0) << out.err;
  // This start logs the provider saved by the run before. Had the line feed reached the file as it
  // was, the rest of the value would be read as an ERROR entry and the answer would not be empty.
  out = invoke_pelmora("get_logs", R"({"level":"error"})");
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out, "[]\n");
  out = invoke_pelmora("get_logs");
  // The log holds a backslash and an "n" as two characters, and JSON output doubles the backslash.
  // A real line feed in the message would show as a single backslash and "n".
  EXPECT_NE(out.out.find(R"(提供者: x\\n2026-01-01T00:00:00.000000Z ERROR forged")"), std::string::npos) << out.out;
}

TEST(LogCommands, ClearAppLogsStopsAtAFolderAndOtherwiseClears) {
  TempHome home;
  fs::path logs = home.root() / "logs";
  write_file(logs / "app.log.2020-01-01", "old\n");
  write_file(logs / "other.log", "x\n");
  write_file(logs / "notes.txt", "kept\n");
  // A folder named like a log file: clearing fails on it and the command reports that error.
  fs::create_directories(logs / "app.log.old");

  auto out = invoke_pelmora("clear_app_logs");
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.err, "清空日志失败: Is a directory\n");

  // With the folder gone, the same call succeeds. other.log is cleared too although it lacks the
  // app.log prefix, while notes.txt stays; the unknown argument is ignored.
  fs::remove(logs / "app.log.old");
  out = invoke_pelmora("clear_app_logs", R"({"ignored":[1,2]})");
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out, "null\n");
  EXPECT_FALSE(fs::exists(logs / "app.log.2020-01-01"));
  EXPECT_FALSE(fs::exists(logs / "other.log"));
  EXPECT_EQ(read_file(logs / "notes.txt"), "kept\n");
}

// A missing folder is created first; a file standing at the folder's path is handed
// to the opener as it is, not replaced.
TEST(LogCommands, OpenLogsDirStartsTheOpenerWithTheFolder) {
  for (bool file_in_place : {false, true}) {
    SCOPED_TRACE(file_in_place ? "a file at the logs path" : "no logs folder");
    TempHome home;
    fs::path bin = home.dir() / "bin";
    fs::path record = home.dir() / "opened";
    // The script writes to a .tmp file and renames it, so `opened` appears only once it is
    // complete. Written directly, it could be seen by the wait below while still empty.
    write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.string() + ".tmp\"\nmv \"" +
                                     record.string() + ".tmp\" \"" + record.string() + "\"\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Kept so that the second pass starts from the original PATH. It is also appended to the new
    // one, because the script needs to find mv.
    const std::string saved_path = ::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    const fs::path logs = home.root() / "logs";
    // Leaves the path free for both cases: no folder at all, or a plain file in its place.
    fs::remove_all(logs);
    if (file_in_place) write_file(logs, "not a folder");

    auto out = invoke_pelmora("open_logs_dir");
    ::setenv("PATH", saved_path.c_str(), 1);
    EXPECT_EQ(out.exit_code, 0) << out.err;
    EXPECT_EQ(out.out, "null\n");
    // The opener runs detached; wait (bounded) for it to have been started.
    testing::eventually([&] { return fs::exists(record); });
    // The script prints one argument per line, so this also shows that the folder was the only
    // argument.
    EXPECT_EQ(read_file(record), logs.string() + "\n");
    // Without a file in place the command has made a folder here; with one, the file is still
    // there.
    EXPECT_EQ(fs::is_regular_file(logs), file_in_place);
  }
}

TEST(LogCommands, OpenLogsDirWithoutAnOpener) {
  TempHome home;
  // PATH holds just an empty folder, so the opener cannot be found; the error is about the
  // program, not the logs folder.
  fs::create_directories(home.dir() / "empty-bin");
  ::setenv("PATH", (home.dir() / "empty-bin").c_str(), 1);
  auto answer = call_command("open_logs_dir");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "打开目录失败: No such file or directory");
}

TEST(LogCommands, OpenLogsDirWhenTheFolderCannotBeCreated) {
  TempHome home;
  make_data_home_a_file(home);
  // The command fails while making the folder, before it gets to an opener, and so has a different
  // message from the test above.
  auto answer = call_command("open_logs_dir");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "创建日志目录失败: Not a directory");
}

TEST(LogCommands, NoLogsFolderMeansEmptyAnswers) {
  TempHome home;
  make_data_home_a_file(home);  // paths fall back and no logs folder exists anywhere
  // A missing folder counts as having no logs: reading, listing and clearing succeed, with no
  // error.
  EXPECT_EQ(dump_json(*call_command("get_logs")), "[]");
  EXPECT_EQ(dump_json(*call_command("get_log_files")), "[]");
  EXPECT_EQ(dump_json(*call_command("clear_app_logs")), "null");

  // Set-up problems go to stderr and do not change the exit code, so stdout still holds a plain
  // JSON answer.
  auto out = invoke_pelmora("get_logs");
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.out, "[]\n");
  EXPECT_NE(out.err.find("路径管理器初始化失败: 无法创建目录: "), std::string::npos) << out.err;
  EXPECT_NE(out.err.find("创建日志目录失败: Not a directory"), std::string::npos) << out.err;
}

}  // namespace
}  // namespace pelmora
