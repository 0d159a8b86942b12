/*
 * Drives the log end to end: most tests make a temporary home and a hand-set clock, call
 * init_logger, report some lines, and then compare the log file with exact text. Reports only
 * enter a queue that a writer empties on its own, so a test must call drain before it reads a
 * file. The clock supplies both the stamp of a line and the date in the file name, which lets a
 * test cross midnight without waiting. The later tests put obstacles in the way of the folder, the
 * file or the writer, and check which lines survive.
 */
#include "utils/log/logger.hpp"

#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "support/manual_clock.hpp"
#include "support/temp_home.hpp"
#include "utils/log/log_files.hpp"
#include "utils/log/log_writer.hpp"
#include "utils/text/text.hpp"

namespace pelmora::log {
namespace {

namespace fs = std::filesystem;
using pelmora::testing::ManualClock;
using pelmora::testing::read_file;
using pelmora::testing::TempHome;
using pelmora::testing::utc_time;
using pelmora::testing::write_file;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Waits (bounded) until the writer has put every accepted line into the file.
void drain() {
  // An ASSERT macro returns from the enclosing function without a value, so this helper has to be
  // void. The null check comes first because the next line calls through the pointer.
  ASSERT_NE(active_writer(), nullptr);
  ASSERT_TRUE(active_writer()->wait_until_written(std::chrono::seconds(60)));
}

// The date is the UTC day as year-month-day, so 15 December 2026 gives logs/app.log.2026-12-15.
fs::path log_file(const TempHome& home, const char* date) {
  return home.root() / "logs" / (std::string("app.log.") + date);
}

TEST(Logging, WritesTheLineFormatAtInfoAndAbove) {
  TempHome home;
  ::unsetenv(kLevelOverrideVariable);
  // 123456789 ns must appear as .123456: the stamp is cut to microseconds, where rounding would
  // give .123457.
  ManualClock clock(utc_time(2026, 12, 15, 8, 0, 1, nanoseconds(123456789)));
  // Until init_logger has run, even the highest level is off, and the report that follows must
  // leave no trace in the file.
  EXPECT_FALSE(enabled(Level::Error));
  info("before set-up: discarded");
  init_logger();
  info("hello");
  warn("careful {}", 1);
  error("bad");
  debug("not written");
  trace("not written");
  // A line break inside a message is written as a backslash and an n, so one report stays one line
  // of the file.
  info("two\nlines");
  // 0xFF can never occur in UTF-8. It is replaced by U+FFFD, the bytes EF BF BD, and the text
  // around it is kept.
  info("bad \xff byte");
  // A value from outside cannot end its line early or forge an entry after it.
  info("提供者: x\n2026-12-15T08:00:00.000000Z ERROR forged\r\n");
  info("tab\tbell\x07 esc\x1b[31m del\x7f c1\u0085 ls\u2028 ps\u2029 end");
  init_logger();  // a second call changes nothing
  drain();
  // Comparing the whole file also proves what is absent: the report before set-up, the debug and
  // trace lines, and a second set-up line. Level names are padded on the left to five characters,
  // hence two spaces before INFO and WARN.
  EXPECT_EQ(read_file(log_file(home, "2026-12-15")),
            "2026-12-15T08:00:01.123456Z  INFO 日志系统初始化完成\n"
            "2026-12-15T08:00:01.123456Z  INFO hello\n"
            "2026-12-15T08:00:01.123456Z  WARN careful 1\n"
            "2026-12-15T08:00:01.123456Z ERROR bad\n"
            "2026-12-15T08:00:01.123456Z  INFO two\\nlines\n"
            "2026-12-15T08:00:01.123456Z  INFO bad \xEF\xBF\xBD byte\n"
            "2026-12-15T08:00:01.123456Z  INFO 提供者: x\\n2026-12-15T08:00:00.000000Z ERROR forged\\r\\n\n"
            "2026-12-15T08:00:01.123456Z  INFO tab\\tbell\\u0007 esc\\u001b[31m del\\u007f c1\\u0085 ls\\u2028 "
            "ps\\u2029 end\n");
}

// One value of the variable and what it lets through. There is no field for errors, because the
// test expects the error line for every value.
struct Override {
  const char* value;
  bool debug_written;
  bool info_written;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Override& o, std::ostream* os) { *os << "PELMORA_LOG=\"" << o.value << "\""; }

class LoggingOverride : public ::testing::TestWithParam<Override> {};

TEST_P(LoggingOverride, ReplacesTheThresholdWhenItParses) {
  TempHome home;
  ::setenv(kLevelOverrideVariable, GetParam().value, 1);
  ManualClock clock(utc_time(2026, 12, 15, 8));
  init_logger();
  debug("dbg");
  info("inf");
  error("err");
  drain();
  std::string text = read_file(log_file(home, "2026-12-15"));
  EXPECT_EQ(text.find("2026-12-15T08:00:00.000000Z DEBUG dbg\n") != std::string::npos, GetParam().debug_written);
  // The search includes the message text because the set-up line is also INFO and would satisfy a
  // search for the level alone.
  EXPECT_EQ(text.find(" INFO inf\n") != std::string::npos, GetParam().info_written);
  EXPECT_NE(text.find("ERROR err\n"), std::string::npos);
}

// Case and surrounding spaces do not matter: " Warn " shuts out both debug and info. "verbose" is
// no level, so the usual threshold stays and only debug is missing. Tests are named by index
// because a test name may not contain spaces.
INSTANTIATE_TEST_SUITE_P(Values, LoggingOverride,
                         ::testing::Values(Override{"debug", true, true}, Override{"TRACE", true, true},
                                           Override{" Warn ", false, false}, Override{"error", false, false},
                                           Override{"verbose", false, true}, Override{"", false, true}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

class LoggingRollover : public ::testing::TestWithParam<const char*> {};

// Files follow the UTC date whatever the local time zone says.
TEST_P(LoggingRollover, SwitchesAtTheFirstLineAfterUtcMidnight) {
  TempHome home;
  ::setenv("TZ", GetParam(), 1);
  ::tzset();
  ManualClock clock(utc_time(2026, 12, 15, 23, 59, 59));
  // Without zone data the C library would treat the name as UTC, and the test would then pass
  // without ever having had a different local date.
  if (std::string(GetParam()) == "Asia/Shanghai") {
    // The zone really applies: 23:59:59 UTC is already 07:59:59 of the 16th locally.
    time_t t = std::chrono::system_clock::to_time_t(clock.now());
    tm local{};
    ::localtime_r(&t, &local);
    ASSERT_EQ(local.tm_mday, 16);
    ASSERT_EQ(local.tm_hour, 7);
  }
  init_logger();
  info("before midnight");
  // No drain comes before the clock moves, so the earlier line may still be queued. It keeps its
  // 23:59:59 stamp and its file only if the time is taken when the line is reported, not when it
  // is written.
  clock.set(utc_time(2026, 12, 16, 0, 0, 0, milliseconds(1)));
  info("after midnight");
  clock.set(utc_time(2026, 12, 16, 19, 0, 0));  // 03:00 of the 17th in UTC+8
  info("evening");
  drain();
  EXPECT_EQ(read_file(log_file(home, "2026-12-15")),
            "2026-12-15T23:59:59.000000Z  INFO 日志系统初始化完成\n"
            "2026-12-15T23:59:59.000000Z  INFO before midnight\n");
  EXPECT_EQ(read_file(log_file(home, "2026-12-16")),
            "2026-12-16T00:00:00.001000Z  INFO after midnight\n"
            "2026-12-16T19:00:00.000000Z  INFO evening\n");
  // At the last report the local date in UTC+8 was already the 17th, so a file of that name would
  // mean that local time chose it.
  EXPECT_FALSE(fs::exists(log_file(home, "2026-12-17")));
}

// The names are spelled out because a test name may not contain the slash of the zone name.
INSTANTIATE_TEST_SUITE_P(Zones, LoggingRollover, ::testing::Values("UTC", "Asia/Shanghai"),
                         [](const auto& info) { return info.index == 0 ? "UTC" : "UTC_plus_8"; });

TEST(Logging, AppendsToTheDaysFileOfAnEarlierStart) {
  TempHome home;
  write_file(log_file(home, "2026-12-15"), "2026-12-15T01:00:00.000000Z  INFO earlier run\n");
  ManualClock clock(utc_time(2026, 12, 15, 8));
  init_logger();
  drain();
  // The earlier line stays in front and the new run adds just its set-up line, so the file is
  // opened for appending and not truncated.
  EXPECT_EQ(read_file(log_file(home, "2026-12-15")),
            "2026-12-15T01:00:00.000000Z  INFO earlier run\n"
            "2026-12-15T08:00:00.000000Z  INFO 日志系统初始化完成\n");
}

// A stalled disk: reporters keep going, the queue holds at most its capacity, the rest is dropped.
TEST(Logging, StalledWriterNeverBlocksReporters) {
  TempHome home;
  ManualClock clock(utc_time(2026, 12, 15, 8));
  init_logger();
  drain();  // the set-up line is in the file before the disk "stalls"
  LogWriter* writer = active_writer();
  // The queue is empty at this point, so all its places go to the reporters. A set-up line still
  // waiting would take one, and the final count would be one short.
  writer->hold();

  constexpr int kThreads = 4;
  // Four threads make 200,000 reports; with 72,000 dropped, 128,000 are accepted, which is the
  // capacity of the queue.
  constexpr int kPerThread = 50000;
  std::vector<std::thread> reporters;
  for (int t = 0; t < kThreads; ++t)
    reporters.emplace_back([t] {
      // The thread number is captured by value, since the loop variable changes while the threads
      // run.
      for (int i = 0; i < kPerThread; ++i) info("reporter {} line {}", t, i);
    });
  // Reaching this join at all shows that no reporter waited for the held writer.
  for (auto& r : reporters) r.join();

  EXPECT_EQ(writer->held(), kLogQueueCapacity);
  EXPECT_FALSE(enabled(Level::Error));  // a full queue takes nothing, whatever the level

  // The writer has to be released before the drain, which would otherwise wait out its whole
  // minute and fail.
  writer->release();
  drain();
  std::string text = read_file(log_file(home, "2026-12-15"));
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  // The set-up line and the accepted ones; the other 72,000 reports were dropped.
  EXPECT_EQ(lines, kLogQueueCapacity + 1);
  // Being full is a passing state: once the queue has emptied, reports are accepted again.
  EXPECT_TRUE(enabled(Level::Info));
  EXPECT_NE(text.find("INFO reporter 0 line 0\n"), std::string::npos);
}

TEST(Logging, KeepsWritingVisiblyAfterTheOpenFileIsDeleted) {
  TempHome home;
  ManualClock clock(utc_time(2026, 12, 15, 8));
  init_logger();
  info("first");
  drain();
  // On Linux a deleted file stays writable through an open descriptor, so the writer gets no error
  // and must notice by itself that the name is gone.
  ASSERT_TRUE(clear_log_files().ok());
  ASSERT_FALSE(fs::exists(log_file(home, "2026-12-15")));
  info("second");
  drain();
  EXPECT_EQ(read_file(log_file(home, "2026-12-15")), "2026-12-15T08:00:00.000000Z  INFO second\n");

  // Replaced by another file of the same name: the new file gets the lines.
  fs::rename(log_file(home, "2026-12-15"), home.root() / "logs" / "moved");
  // The renamed file is still the one the writer has open, and the name exists again. Checking for
  // existence is therefore not enough; the writer must see that the name now leads to a different
  // file.
  write_file(log_file(home, "2026-12-15"), "");
  info("third");
  drain();
  EXPECT_EQ(read_file(log_file(home, "2026-12-15")), "2026-12-15T08:00:00.000000Z  INFO third\n");
}

TEST(Logging, LogsFolderThatIsAFileLeavesTheRunWithoutLog) {
  TempHome home;
  write_file(home.root() / "logs", "not a folder");
  ::testing::internal::CaptureStderr();
  init_logger();
  std::string err = ::testing::internal::GetCapturedStderr();
  // rfind with position 0 matches only at the start, so this is a prefix test that leaves the
  // system's own wording open.
  EXPECT_EQ(err.rfind("创建日志目录失败: ", 0), 0u) << err;
  // There is no writer to wait for, so this test cannot use drain. The report at the end must
  // simply return.
  EXPECT_EQ(active_writer(), nullptr);
  EXPECT_FALSE(enabled(Level::Error));
  error("goes nowhere");
}

TEST(Logging, FirstFileThatCannotBeOpenedIsRetriedLater) {
  TempHome home;
  ManualClock clock(utc_time(2026, 12, 15, 8));
  // A folder under the file's name makes opening fail even for root, whom permissions would not
  // stop.
  fs::create_directories(log_file(home, "2026-12-15"));
  ::testing::internal::CaptureStderr();
  init_logger();
  info("lost");
  drain();
  std::string err = ::testing::internal::GetCapturedStderr();
  // The exact match shows that the failure is reported once, although both the set-up line and
  // "lost" met it. The drain before it returned, so a line that could not be written still counts
  // as dealt with.
  EXPECT_EQ(err, "打开日志文件失败: " + log_file(home, "2026-12-15").string() + ": Is a directory\n");

  fs::remove(log_file(home, "2026-12-15"));
  info("kept");
  drain();
  // Lines lost during the failure are not written afterwards; the file starts with the first
  // report made after the obstacle was gone.
  EXPECT_EQ(read_file(log_file(home, "2026-12-15")), "2026-12-15T08:00:00.000000Z  INFO kept\n");
}

TEST(Logging, NextDayFileThatCannotBeOpenedKeepsThePreviousFile) {
  TempHome home;
  ManualClock clock(utc_time(2026, 12, 15, 23, 59, 59));
  init_logger();
  // The file of the 15th must be open before the obstacle appears, so that there is a previous
  // file to fall back on.
  drain();
  fs::create_directories(log_file(home, "2026-12-16"));
  clock.set(utc_time(2026, 12, 16, 0, 0, 1));
  ::testing::internal::CaptureStderr();
  info("after midnight");
  drain();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("切换日志文件失败: " + log_file(home, "2026-12-16").string(), 0), 0u) << err;
  // The line is stamped the 16th but lands in the file of the 15th: a failed switch costs the
  // right file name, not the line.
  EXPECT_NE(read_file(log_file(home, "2026-12-15")).find("INFO after midnight\n"), std::string::npos);

  // The next midnight tries again.
  fs::remove(log_file(home, "2026-12-16"));
  clock.set(utc_time(2026, 12, 17, 0, 0, 1));
  info("a day later");
  drain();
  EXPECT_EQ(read_file(log_file(home, "2026-12-17")), "2026-12-17T00:00:01.000000Z  INFO a day later\n");
}

}  // namespace
}  // namespace pelmora::log
