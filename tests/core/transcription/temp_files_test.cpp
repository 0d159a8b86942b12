/*
 * Checks the three parts that keep temporary audio files apart: temp_wav_path turns an ID into a
 * file name, TempFilesInUse records which paths are claimed, and cleanup_temp_folder deletes
 * whatever is not claimed. A claim lasts as long as the object that holds it. Cleanup consults the
 * registry behind temp_files_in_use(), so the cleanup tests place their claims there, while the
 * registry tests use an instance of their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/transcription/temp_cleanup.hpp"
#include "core/transcription/temp_files_in_use.hpp"
#include "core/transcription/temp_wav.hpp"
#include "support/temp_home.hpp"

namespace pelmora::core::transcription {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::write_file;

TEST(TempWavName, IsTheIdAndWavUnlessTheIdCouldLeaveTheFolder) {
  const fs::path folder = "/data/temp";
  EXPECT_EQ(*temp_wav_path(folder, "video_1700000000000"), "/data/temp/video_1700000000000.wav");
  // With the suffix added, ".." becomes the plain file name "...wav" and no longer means the
  // parent folder. A backslash is an ordinary character in a POSIX name.
  EXPECT_EQ(*temp_wav_path(folder, ".."), "/data/temp/...wav");
  EXPECT_EQ(*temp_wav_path(folder, "a\\b c"), "/data/temp/a\\b c.wav");
  // The explicit length 3 keeps the NUL inside the ID; without it the string would end after "a"
  // and be a valid name.
  for (const std::string& id : std::vector<std::string>{"../x", "/etc/passwd", "a/b", std::string("a\0b", 3), "/"}) {
    auto refused = temp_wav_path(folder, id);
    ASSERT_FALSE(refused.ok()) << id;
    EXPECT_EQ(refused.error(), "无效的视频 ID: " + id);
  }
}

TEST(TempFilesInUse, ClaimsAreCountedAndLeaveWithTheirHolder) {
  TempFilesInUse files;
  {
    auto first = files.claim("/t/a.wav");
    {
      auto second = files.claim("/t/./a.wav");
      EXPECT_TRUE(files.in_use("/t/a.wav"));
    }
    EXPECT_TRUE(files.in_use("/t/a.wav"));
    // The claim passes to the new holder without a gap. Both objects end at the closing brace, and
    // the name is free only after that.
    auto moved = std::move(first);
    EXPECT_TRUE(files.in_use("/t/a.wav"));
  }
  EXPECT_FALSE(files.in_use("/t/a.wav"));
}

TEST(TempFilesInUse, AWaitingClaimStartsWhenTheNameIsFree) {
  TempFilesInUse files;
  // The optional lets the test end this claim at a chosen moment, with reset(), while the waiter
  // is blocked.
  std::optional<TempFileClaim> held(files.claim("/t/a.wav"));
  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    auto claim = files.claim_when_free("/t/a.wav");
    entered = true;
  });
  auto other = files.claim_when_free("/t/b.wav");  // another name never waits
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  held.reset();
  waiter.join();
  EXPECT_TRUE(entered);
  EXPECT_FALSE(files.in_use("/t/a.wav"));
}

TEST(TempFilesInUse, FoldersHoldingAClaimAreHeldToo) {
  TempFilesInUse files;
  auto claim = files.claim("/t/sub/a.wav");
  // Sorted as text, /t/sub-x falls between /t/sub and /t/sub/a.wav, because '-' comes before '/'.
  // Looking only at the claim next after a folder's name would therefore miss the file inside it.
  auto other = files.claim("/t/sub-x");
  files.while_locked([](const auto& held) {
    EXPECT_TRUE(held(fs::path("/t/sub/a.wav")));
    EXPECT_TRUE(held(fs::path("/t/sub")));
    EXPECT_TRUE(held(fs::path("/t")));
    EXPECT_FALSE(held(fs::path("/t/su")));
    EXPECT_FALSE(held(fs::path("/t/sub/b.wav")));
    return 0;
  });
}

class TempCleanup : public ::testing::Test {
 protected:
  TempHome home;
  // Must follow home, which its initialiser uses. The folder is not created here, so a test that
  // writes nothing into it finds it missing.
  fs::path folder = home.dir() / "temp";
};

TEST_F(TempCleanup, AMissingFolderIsNoErrorTwice) {
  EXPECT_TRUE(cleanup_temp_folder(folder).ok());
  EXPECT_TRUE(cleanup_temp_folder(folder).ok());
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(TempCleanup, DeletesEverythingAndTheFolderWhenNothingIsInUse) {
  write_file(folder / "a.wav", "a");
  write_file(folder / "deep" / "er" / "b.wav", "b");
  fs::create_symlink(home.dir() / "outside", folder / "link");
  write_file(home.dir() / "outside" / "keep.txt", "mine");
  ASSERT_TRUE(cleanup_temp_folder(folder).ok());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(home.dir() / "outside" / "keep.txt"));  // a link goes, not its target
}

TEST_F(TempCleanup, KeepsRegisteredFilesAndTheFoldersAroundThem) {
  write_file(folder / "busy.wav", "busy");
  write_file(folder / "old.wav", "old");
  write_file(folder / "sub" / "busy.wav", "busy");
  write_file(folder / "sub" / "old.wav", "old");
  write_file(folder / "other" / "old.wav", "old");
  {
    auto top = temp_files_in_use().claim(folder / "busy.wav");
    auto inner = temp_files_in_use().claim(folder / "sub" / "busy.wav");
    ASSERT_TRUE(cleanup_temp_folder(folder).ok());
    EXPECT_TRUE(fs::exists(folder / "busy.wav"));
    EXPECT_TRUE(fs::exists(folder / "sub" / "busy.wav"));
    EXPECT_FALSE(fs::exists(folder / "old.wav"));
    EXPECT_FALSE(fs::exists(folder / "sub" / "old.wav"));
    EXPECT_FALSE(fs::exists(folder / "other"));
  }
  ASSERT_TRUE(cleanup_temp_folder(folder).ok());
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(TempCleanup, AClaimWaitsForACleanupInProgress) {
  write_file(folder / "a.wav", "a");
  std::promise<void> inside;
  std::promise<void> finish;
  std::thread holder([&] {
    temp_files_in_use().while_locked([&](const auto&) {
      inside.set_value();
      finish.get_future().wait();
      return 0;
    });
  });
  // The claim may start only once the holder is inside while_locked; otherwise it could get in
  // first and the timeout below would not be seen.
  inside.get_future().wait();
  auto claimed = std::async(std::launch::async, [&] { return temp_files_in_use().claim(folder / "a.wav"); });
  EXPECT_EQ(claimed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  finish.set_value();
  holder.join();
  auto claim = claimed.get();
  EXPECT_TRUE(temp_files_in_use().in_use(folder / "a.wav"));
}

TEST_F(TempCleanup, AFileWhereTheFolderShouldBeStays) {
  write_file(folder, "not a folder");
  auto cleaned = cleanup_temp_folder(folder);
  ASSERT_FALSE(cleaned.ok());
  EXPECT_EQ(cleaned.error(), "Not a directory");
  EXPECT_TRUE(fs::exists(folder));
}

}  // namespace
}  // namespace pelmora::core::transcription
