/*
 * Checks an object that keeps the result of a tool lookup: a success is handed out again, a
 * failure is not, and a new PATH or working folder leads to a new lookup. CountedCheck replaces
 * the real lookup and counts its runs, so the tests call tools() and then compare that count.
 */
#include "core/media/ffmpeg_presence.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/media_tools.hpp"
#include "support/temp_home.hpp"

namespace pelmora::core::media {
namespace {

using testing::MediaToolsPath;
using testing::TempHome;

// A check that counts its runs and answers as the test says.
struct CountedCheck {
  std::atomic<int> runs{0};
  std::atomic<bool> finds{true};
  // The returned function holds a pointer to this object, which must therefore outlive the
  // FfmpegPresence that calls it.
  FfmpegPresence::Check check() {
    return [this]() -> Result<FfmpegPaths> {
      ++runs;
      if (!finds) return err(std::string("FFmpeg 不可用"));
      return FfmpegPaths{"/opt/ff/ffmpeg", "/opt/ff/ffprobe"};
    };
  }
};

TEST(FfmpegPresence, ChecksOnceAndAgainOnlyAfterAFailure) {
  TempHome home;
  MediaToolsPath tools(home.dir() / "work", home.dir() / "bin", false);
  CountedCheck counted;
  FfmpegPresence presence(counted.check());

  counted.finds = false;
  auto missing = presence.tools();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "FFmpeg 不可用");
  counted.finds = true;
  for (int i = 0; i < 3; ++i) {
    auto found = presence.tools();
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(found->ffprobe, "/opt/ff/ffprobe");
  }
  EXPECT_EQ(counted.runs, 2);  // the failed check kept nothing

  // After forget() the first call makes the third run and the second call reuses its result.
  presence.forget();
  ASSERT_TRUE(presence.tools().ok());
  ASSERT_TRUE(presence.tools().ok());
  EXPECT_EQ(counted.runs, 3);
}

TEST(FfmpegPresence, CallsAtOnceShareOneCheck) {
  TempHome home;
  MediaToolsPath tools(home.dir() / "work", home.dir() / "bin", false);
  CountedCheck counted;
  FfmpegPresence presence(counted.check());
  std::vector<std::jthread> callers;
  std::atomic<int> found{0};
  for (int i = 0; i < 8; ++i) callers.emplace_back([&] { found += presence.tools().ok() ? 1 : 0; });
  // Destroying the jthreads joins them, so both counters are final before they are read.
  callers.clear();
  EXPECT_EQ(found, 8);
  EXPECT_EQ(counted.runs, 1);
}

// What was found on one search path or in one working folder says nothing of another.
TEST(FfmpegPresence, AnotherSearchPathOrWorkingFolderIsCheckedAgain) {
  TempHome home;
  MediaToolsPath tools(home.dir() / "work", home.dir() / "bin", false);
  CountedCheck counted;
  FfmpegPresence presence(counted.check());
  ASSERT_TRUE(presence.tools().ok());
  MediaToolsPath other_path(home.dir() / "work", home.dir() / "bin2", false);
  ASSERT_TRUE(presence.tools().ok());
  MediaToolsPath other_folder(home.dir() / "work2", home.dir() / "bin2", false);
  ASSERT_TRUE(presence.tools().ok());
  ASSERT_TRUE(presence.tools().ok());
  // Three different pairs of folder and path cost one run each; the repeated last call costs none.
  EXPECT_EQ(counted.runs, 3);
}

}  // namespace
}  // namespace pelmora::core::media
