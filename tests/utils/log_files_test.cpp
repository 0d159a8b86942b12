/*
 * Covers the way from a line in a log file to the entries shown, and the listing and clearing of
 * those files. parse_log_line turns one line into an entry or into nothing, read_logs applies the
 * same forms to the current day's file and returns the newest entry first, and list_log_files and
 * clear_log_files choose by file name. A manual clock fixes the time, which settles both the dated
 * file name and the timestamp of lines that bring none. The parser is tested from a table, the
 * rest through the ReadLogs fixture on files in a temporary home.
 */
#include "utils/log/log_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>

#include "support/manual_clock.hpp"
#include "support/temp_home.hpp"
#include "utils/files/paths.hpp"
#include "utils/text/text.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::ManualClock;
using testing::TempHome;
using testing::utc_time;
using testing::write_file;

constexpr const char* kNow = "2026-12-15T08:00:01.500+00:00";  // the manual clock, as parse_log_line shows it

struct ParseCase {
  const char* line;
  const char* filter;  // nullptr: no filter
  // Expected entry; timestamp nullptr means "no entry".
  const char* timestamp;
  const char* level;
  const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show a failing case
// as text instead of the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << "\"" << c.line << "\" filter " << (c.filter ? c.filter : "none");
}

class ParseLogLine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLogLine, Reads) {
  // The clock must be set before the call, because a line without a time of its own takes the
  // current one.
  ManualClock clock(utc_time(2026, 12, 15, 8, 0, 1, std::chrono::milliseconds(500)));
  const ParseCase& c = GetParam();
  auto filter = c.filter ? std::optional<std::string>(c.filter) : std::nullopt;
  auto entry = parse_log_line(c.line, filter);
  // The expected level and message are null in these cases, so the test ends before they are
  // compared.
  if (!c.timestamp) {
    EXPECT_FALSE(entry.has_value());
    return;
  }
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->timestamp, c.timestamp);
  EXPECT_EQ(entry->level, c.level);
  EXPECT_EQ(entry->message, c.message);
}

constexpr const char* T = "2026-12-15T08:00:01.123456Z";

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLogLine,
    ::testing::Values(
        ParseCase{"2026-12-15T08:00:01.123456Z ERROR disk full", nullptr, T, "ERROR", "disk full"},
        ParseCase{"2026-12-15T08:00:01.123456Z  WARN slow  reply ", nullptr, T, "WARN", "slow  reply"},
        ParseCase{"2026-12-15T08:00:01.123456Z  INFO started", nullptr, T, "INFO", "started"},
        ParseCase{"2026-12-15T08:00:01.123456Z DEBUG x=1", nullptr, T, "DEBUG", "x=1"},
        ParseCase{"2026-12-15T08:00:01.123456Z TRACE deep", nullptr, T, "TRACE", "deep"},
        ParseCase{"2026-12-15T08:00:01.123456Z TRACE", nullptr, kNow, "INFO", "2026-12-15T08:00:01.123456Z TRACE"},
        ParseCase{"2026-12-15T08:00:01.123456Z  INFOxyz and more", nullptr, T, "INFO", "xyz and more"},
        ParseCase{"\u3000 2026-12-15T08:00:01.123456Z  INFO padded\t\u3000", nullptr, T, "INFO", "padded"},
        ParseCase{"2026-12-15T08:00:01.123456Z  info lower case", nullptr, kNow, "INFO",
                  "2026-12-15T08:00:01.123456Z  info lower case"},
        ParseCase{"[2024-01-01 10:00:00] [warn] bracket form", nullptr, "2024-01-01 10:00:00", "WARN", "bracket form"},
        ParseCase{"[[ts]  [[custom ] tail ] end", nullptr, "ts", "CUSTOM", "tail ] end"},
        ParseCase{"[ts] [ [x] y", nullptr, "ts", "[X", "y"},
        ParseCase{"[one bracket only] message", nullptr, kNow, "INFO", "[one bracket only] message"},
        ParseCase{"continued message line", nullptr, kNow, "INFO", "continued message line"},
        ParseCase{"single", nullptr, kNow, "INFO", "single"},
        ParseCase{"\u3000\u3000", nullptr, nullptr, nullptr, nullptr},
        ParseCase{" \t ", nullptr, nullptr, nullptr, nullptr}, ParseCase{"", nullptr, nullptr, nullptr, nullptr},
        ParseCase{"2026-12-15T08:00:01.123456Z  WARN w", "Warn", T, "WARN", "w"},
        ParseCase{"2026-12-15T08:00:01.123456Z  WARN w", "warning", nullptr, nullptr, nullptr},
        ParseCase{"2026-12-15T08:00:01.123456Z  WARN w", "ALL", nullptr, nullptr, nullptr},
        ParseCase{"2026-12-15T08:00:01.123456Z  WARN w", "all", T, "WARN", "w"},
        ParseCase{"2026-12-15T08:00:01.123456Z  INFO i", "warn", nullptr, nullptr, nullptr},
        ParseCase{"plain text", "INFO", kNow, "INFO", "plain text"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Writes the current UTC day's file for the manual clock.
fs::path todays_file(const TempHome& home) { return home.root() / "logs" / "app.log.2026-12-15"; }

class ReadLogs : public ::testing::Test {
 protected:
  // Checked before any log is read, so that trouble with the folders shows up here and not as an
  // empty list of entries.
  void SetUp() override { ASSERT_TRUE(app_paths().ok()); }
  TempHome home;
  // The date has to agree with the name in todays_file, or read_logs would look for another file.
  ManualClock clock{utc_time(2026, 12, 15, 8)};
};

std::vector<std::string> messages(const std::vector<LogEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.message);
  return out;
}

TEST_F(ReadLogs, NewestFirstWithCrlfLimitAndFilter) {
  // The line holding just a CRLF gives no entry, and the last line counts although no line feed
  // ends it.
  write_file(todays_file(home),
             "2026-12-15T07:00:00.000000Z  INFO one\r\n"
             "2026-12-15T07:00:01.000000Z  WARN two\r\n"
             "\r\n"
             "2026-12-15T07:00:02.000000Z ERROR three\r\n"
             "2026-12-15T07:00:03.000000Z  WARN four");
  EXPECT_EQ(messages(read_logs(std::nullopt, std::nullopt)), (std::vector<std::string>{"four", "three", "two", "one"}));
  EXPECT_EQ(messages(read_logs(2, std::nullopt)), (std::vector<std::string>{"four", "three"}));
  // Zero is a real limit and gives nothing, whereas nullopt means no limit.
  EXPECT_EQ(messages(read_logs(0, std::nullopt)), std::vector<std::string>{});
  EXPECT_EQ(messages(read_logs(99, std::string("warn"))), (std::vector<std::string>{"four", "two"}));
  auto newest = read_logs(1, std::nullopt);
  ASSERT_EQ(newest.size(), 1u);
  // The text is compared as a whole, so the order of the three members is fixed as well.
  EXPECT_EQ(dump_json(log_entry_to_json(newest[0])),
            R"({"timestamp":"2026-12-15T07:00:03.000000Z","level":"WARN","message":"four"})");
}

TEST_F(ReadLogs, AMalformedByteSpoilsOnlyItsOwnLine) {
  write_file(todays_file(home),
             "2026-12-15T07:00:00.000000Z  INFO ok\n2026-12-15T07:00:01.000000Z  WARN bad \xC3\x28 byte\n");
  // \xC3 opens a two-byte character, but \x28 is "(" and cannot continue it. The first byte
  // becomes U+FFFD, the bracket stays, and the line before is untouched.
  EXPECT_EQ(messages(read_logs(std::nullopt, std::nullopt)), (std::vector<std::string>{"bad \uFFFD( byte", "ok"}));
}

TEST_F(ReadLogs, ReadsFromTheEndAcrossBlocksAndCutsOverlongLines) {
  // Lines that straddle the reader's 64 KiB blocks, and one far longer than a line may be.
  std::string text;
  // The padding runs from 0 to 96 letters, so line ends fall at many different places relative to
  // the block borders.
  for (int i = 0; i < 3000; ++i)
    text += "2026-12-15T07:00:00.000000Z  INFO line " + std::to_string(i) + " " + std::string(i % 97, 'x') + "\r\n";
  text += "2026-12-15T07:00:01.000000Z ERROR " + std::string(200'000, 'y') + "\n";
  text += "2026-12-15T07:00:02.000000Z  INFO newest";
  write_file(todays_file(home), text);

  auto all = read_logs(std::nullopt, std::nullopt);
  // 3000 numbered lines, the long one and the newest.
  ASSERT_EQ(all.size(), 3002u);
  EXPECT_EQ(all[0].message, "newest");
  EXPECT_EQ(all[1].level, "ERROR");
  // A line is cut at 64 KiB, or 65,536 bytes. The stamp (27), a space, "ERROR" (5) and another
  // space take 34 of them, which leaves 65,502 letters.
  EXPECT_EQ(all[1].message, std::string(64 * 1024 - 34, 'y'));
  auto line = [](int i) { return "line " + std::to_string(i) + (i % 97 ? " " + std::string(i % 97, 'x') : ""); };
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(all[static_cast<std::size_t>(3001 - i)].message, line(i));
  // The limit counts matching entries: the ERROR line between these two is passed over and does
  // not use up a place.
  EXPECT_EQ(messages(read_logs(2, std::string("info"))),
            (std::vector<std::string>{"newest", line(2999)}));
}

TEST_F(ReadLogs, AFifoInPlaceOfTheFileGivesNothingAtOnce) {
  fs::create_directories(home.root() / "logs");
  // Opening a FIFO for reading normally waits until someone writes, so a plain open would hang the
  // test here.
  ASSERT_EQ(::mkfifo(todays_file(home).c_str(), 0600), 0);
  EXPECT_TRUE(read_logs(10, std::nullopt).empty());
}

TEST_F(ReadLogs, FallsBackToAppLogAndIgnoresOlderDays) {
  write_file(home.root() / "logs" / "app.log.2026-12-14", "2026-12-14T07:00:00.000000Z  INFO yesterday\n");
  // The previous day's file is not used, even when it is the only one there.
  EXPECT_TRUE(read_logs(std::nullopt, std::nullopt).empty());
  write_file(home.root() / "logs" / "app.log", "2026-12-01T07:00:00.000000Z  INFO undated\n");
  EXPECT_EQ(messages(read_logs(std::nullopt, std::nullopt)), std::vector<std::string>{"undated"});
  write_file(todays_file(home), "2026-12-15T07:00:00.000000Z  INFO today\n");
  // All three files exist now, and the dated one for the current day goes before app.log.
  EXPECT_EQ(messages(read_logs(std::nullopt, std::nullopt)), std::vector<std::string>{"today"});
}

TEST_F(ReadLogs, MissingFolderOrUnreadableFileGiveNothing) {
  fs::create_directories(todays_file(home));  // a folder where the file should be
  EXPECT_TRUE(read_logs(std::nullopt, std::nullopt).empty());
  fs::remove_all(home.root() / "logs");
  EXPECT_TRUE(read_logs(std::nullopt, std::nullopt).empty());
  EXPECT_TRUE(list_log_files().empty());
  // A folder that does not exist counts as already cleared, not as an error.
  EXPECT_TRUE(clear_log_files().ok());
}

TEST_F(ReadLogs, EastOfUtcReadsTheUtcDatesFile) {
  ::setenv("TZ", "Asia/Shanghai", 1);
  ::tzset();
  clock.set(utc_time(2026, 12, 15, 19));  // 03:00 on the 16th in UTC+8
  // Both days have a file, so choosing by local date would return "local day" instead of coming
  // back empty.
  write_file(todays_file(home), "2026-12-15T19:00:00.000000Z  INFO utc day\n");
  write_file(home.root() / "logs" / "app.log.2026-12-16", "2026-12-16T00:00:00.000000Z  INFO local day\n");
  EXPECT_EQ(messages(read_logs(std::nullopt, std::nullopt)), std::vector<std::string>{"utc day"});
}

TEST_F(ReadLogs, ListsNamesBeginningWithAppLogOfAnyKind) {
  fs::path logs = home.root() / "logs";
  write_file(logs / "app.log.2026-12-15", "");
  write_file(logs / "app.log", "");
  // Listing goes by name alone, so a folder is listed too.
  fs::create_directories(logs / "app.log.old");
  write_file(logs / "other.log", "");
  write_file(logs / "my-app.log", "");
  write_file(logs / "app.log.\xff", "");  // not valid Unicode: left out
  auto names = list_log_files();
  // The listing order depends on the file system, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"app.log", "app.log.2026-12-15", "app.log.old"}));
  // A plain prefix test, with no dot or end of name required after "app.log"; the next check shows
  // that case matters.
  EXPECT_TRUE(is_app_log_file("app.logs"));
  EXPECT_FALSE(is_app_log_file("App.log"));
}

TEST_F(ReadLogs, ClearDeletesDailyAndLogFilesAndStopsAtAFolder) {
  fs::path logs = home.root() / "logs";
  // The first goes for its daily name, the next three for their "log" extension; "..log" has one
  // because its last dot is not the first character.
  for (const char* name : {"app.log.2026-12-14", "app.log", "other.log", "..log", "app.log.\xff"})
    write_file(logs / name, "x");
  // A single leading dot does not begin an extension, so ".log" has none, and neither has "log".
  // "x.LOG" differs in case.
  for (const char* name : {".log", "notes.txt", "log", "x.LOG"}) write_file(logs / name, "kept");
  fs::create_directories(logs / "folder.log");                // not a regular file and not a daily name: kept
  fs::create_symlink(logs / "notes.txt", logs / "link.log");  // a link is not a regular file: kept
  fs::create_directories(logs / "app.log.old");

  // app.log.old has the form of a daily name, so its removal is tried and fails on a folder. Files
  // met before it may be gone by then, as the order of listing is not fixed; hence just the folder
  // is checked at this point.
  auto failed = clear_log_files();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Is a directory");
  EXPECT_TRUE(fs::is_directory(logs / "app.log.old"));

  // With the obstacle gone a second call finishes the work, so clearing can be repeated after a
  // failure.
  fs::remove(logs / "app.log.old");
  ASSERT_TRUE(clear_log_files().ok());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(logs)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // "app.log.\xff" is not valid Unicode and has no "log" extension: it stays.
  EXPECT_EQ(left,
            (std::vector<std::string>{".log", "app.log.\xff", "folder.log", "link.log", "log", "notes.txt", "x.LOG"}));
}

TEST(SplitNth, SkipsHeaderLinesThenTrimsAndDropsBlanks) {
  EXPECT_EQ(split_nth("Name\r\nGPU A\r\n\r\n  GPU B \u3000\n", 1), (std::vector<std::string>{"GPU A", "GPU B"}));
  // Lines are skipped before blanks are dropped: the empty first line uses up the one skip, and
  // "Name" stays.
  EXPECT_EQ(split_nth("\nName\nX", 1), (std::vector<std::string>{"Name", "X"}));
  EXPECT_EQ(split_nth(" a \n b ", 0), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(split_nth("only header", 1).empty());
  EXPECT_TRUE(split_nth("", 0).empty());
}

}  // namespace
}  // namespace pelmora
