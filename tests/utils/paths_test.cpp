/*
 * Checks how the application's folders are built and how a first start is recognised, using a
 * temporary home and, where times matter, a hand-set clock. app_paths creates the folders and
 * hands out their paths; init_first_run builds on it, then writes a settings record and a marker
 * file. The marker alone decides whether a start is the first, so the tests remove or replace
 * marker and record separately. The last tests cover a data home that cannot be used and the
 * fallback paths given meanwhile.
 */
#include "utils/files/paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/manual_clock.hpp"
#include "support/temp_home.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::utc_time;
using testing::write_file;

// The expected record byte for byte: two-space indent, keys in alphabetical order and no line
// break at the end. Half a second is written as .500.
constexpr const char* kRecordAt0801_5 =
    "{\n"
    "  \"created_at\": \"2026-12-15T08:00:01.500+00:00\",\n"
    "  \"settings\": {\n"
    "    \"language\": \"zh-CN\",\n"
    "    \"theme\": \"system\"\n"
    "  },\n"
    "  \"version\": \"1.0.0\"\n"
    "}";

TEST(FirstRun, CreatesFoldersRecordAndMarker) {
  TempHome home;
  testing::ManualClock clock(utc_time(2026, 12, 15, 8, 0, 1, std::chrono::milliseconds(500)));
  auto first = init_first_run();
  ASSERT_TRUE(first.ok()) << first.error().text();
  // The result has two layers: ok() says that nothing failed, the value says whether this was the
  // first run.
  EXPECT_TRUE(*first);
  for (const char* dir : {"", "config", "logs", "models", "data", "temp"})
    EXPECT_TRUE(fs::is_directory(home.root() / dir)) << dir;
  EXPECT_EQ(read_file(home.root() / "config" / "app.json"), kRecordAt0801_5);
  EXPECT_EQ(read_file(home.root() / "config" / ".initialized"), "2026-12-15T08:00:01.500+00:00");
  // No temporary files are left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.root() / "config"), fs::directory_iterator()), 2);
  EXPECT_FALSE(is_first_run());

  const auto& paths = **app_paths();
  EXPECT_EQ(paths.logs, home.root() / "logs");
  EXPECT_EQ(models_dir(), home.root() / "models");
  EXPECT_EQ(asr_models_dir(), home.root() / "models" / "asr");
  EXPECT_EQ(temp_dir(), home.root() / "temp");
  EXPECT_EQ(logs_dir(), home.root() / "logs");
}

TEST(FirstRun, LaterStartsWriteNothingAndAMissingMarkerKeepsTheRecord) {
  TempHome home;
  testing::ManualClock clock(utc_time(2026, 12, 15, 8, 0, 1, std::chrono::milliseconds(500)));
  ASSERT_TRUE(init_first_run().ok());
  fs::path record = home.root() / "config" / "app.json";
  fs::path marker = home.root() / "config" / ".initialized";

  // The clock moves on a day so that a rewritten marker would show a different time.
  clock.set(utc_time(2026, 12, 16, 9, 30, 0, std::chrono::nanoseconds(123456700)));
  auto again = init_first_run();
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  EXPECT_EQ(read_file(marker), "2026-12-15T08:00:01.500+00:00");

  // The user's (or an older version's) record is never rewritten.
  write_file(record, "{\"kept\": true}");
  // With the marker gone the next start counts as a first run again, but it finds a record and
  // leaves it alone.
  fs::remove(marker);
  auto rerun = init_first_run();
  ASSERT_TRUE(rerun.ok());
  EXPECT_TRUE(*rerun);
  EXPECT_EQ(read_file(record), "{\"kept\": true}");
  // The fraction takes as many digits as it needs: nine for 123456700 ns here, three for the 500
  // ms above.
  EXPECT_EQ(read_file(marker), "2026-12-16T09:30:00.123456700+00:00");

  // A record deleted after the first run is not written again.
  fs::remove(record);
  // The marker is back by now, so this call succeeds without touching the record.
  ASSERT_TRUE(init_first_run().ok());
  EXPECT_FALSE(fs::exists(record));
}

TEST(FirstRun, AMarkerOfAnyKindMeansNotFirstRun) {
  TempHome home;
  // A folder in the marker's place counts as well, because only the existence of the name matters.
  fs::create_directories(home.root() / "config" / ".initialized");
  EXPECT_FALSE(is_first_run());
  auto result = init_first_run();
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(*result);
  EXPECT_FALSE(fs::exists(home.root() / "config" / "app.json"));
}

TEST(FirstRun, UnwritableRecordIsReportedAndLeavesNoMarker) {
  TempHome home;
  // The folders are built successfully first, so the later failure comes from writing the record
  // and not from creating folders.
  ASSERT_TRUE(app_paths().ok());
  fs::remove_all(home.root() / "config");
  write_file(home.root() / "config", "a file where the folder was");
  auto result = init_first_run();
  ASSERT_FALSE(result.ok());
  // The text is nested: a general prefix, then the step that failed, then the system's reason,
  // which is that config is no folder.
  EXPECT_EQ(result.error().text(), "无法创建目录: 写入配置文件失败: Not a directory");

  fs::remove(home.root() / "config");
  fs::create_directories(home.root() / "config");
  EXPECT_TRUE(is_first_run());
}

TEST(AppPaths, FailedBuildFallsBackAndTheNextCallRetries) {
  TempHome home;
  // A data home that is a file: nothing can be created below it (tests run as root,
  // so permissions would not stop them).
  fs::remove_all(home.data_home());
  write_file(home.data_home(), "not a folder");

  auto failed = app_paths();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(),
            "无法创建目录: " + (home.data_home() / "ZaliqoPelmora").string() + ": Not a directory");
  // These fallback paths are only computed, since nothing can exist below a file. Models and temp
  // move to another folder name than usual, while logs keeps its normal place.
  EXPECT_EQ(models_dir(), home.data_home() / "com.zaliqo.pelmora" / "models");
  EXPECT_EQ(asr_models_dir(), home.data_home() / "com.zaliqo.pelmora" / "models" / "asr");
  EXPECT_EQ(temp_dir(), home.data_home() / "com.zaliqo.pelmora" / "temp");
  EXPECT_EQ(logs_dir(), home.data_home() / "ZaliqoPelmora" / "logs");
  EXPECT_TRUE(is_first_run());
  auto first = init_first_run();
  ASSERT_FALSE(first.ok());
  // init_first_run passes the error of app_paths on unchanged.
  EXPECT_EQ(first.error().text(), failed.error().text());

  fs::remove(home.data_home());
  fs::create_directories(home.data_home());
  // A failure is not remembered: once the data home is a folder again, the same call builds
  // everything, and models_dir leaves its fallback.
  auto built = app_paths();
  ASSERT_TRUE(built.ok()) << built.error().text();
  EXPECT_EQ((*built)->root, home.root());
  EXPECT_TRUE(fs::is_directory(home.root() / "temp"));
  EXPECT_EQ(models_dir(), home.root() / "models");
}

TEST(AppPaths, ExistingEntriesOfAnyKindAreAccepted) {
  TempHome home;
  write_file(home.root() / "logs", "a file named like the logs folder");
  auto built = app_paths();
  // A file where a folder belongs does not make the build fail. It stays as it is, and the
  // remaining folders are still created.
  ASSERT_TRUE(built.ok()) << built.error().text();
  EXPECT_TRUE(fs::is_regular_file(home.root() / "logs"));
  EXPECT_TRUE(fs::is_directory(home.root() / "data"));
}

TEST(AppPaths, RelativeDataHomeIsIgnored) {
  TempHome home;
  ::setenv("XDG_DATA_HOME", "relative/path", 1);
  auto built = app_paths();
  ASSERT_TRUE(built.ok());
  // A relative value is treated as if it were unset, so the root falls back to .local/share below
  // the home folder.
  EXPECT_EQ((*built)->root, home.dir() / ".local/share" / "ZaliqoPelmora");
}

}  // namespace
}  // namespace pelmora
