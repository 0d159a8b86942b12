/*
 * Checks that private_temp_folder creates a per-user folder in the shared temporary folder, reuses
 * it, and refuses one that others own, can write to or have replaced by a link.
 */
#include "utils/files/private_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/other_user.hpp"
#include "support/temp_home.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::SharedTempFolder;

// lstat describes a link itself, not its target. The mask drops the file type but keeps the set-id
// and sticky bits, so comparing with 0700 rules those out too.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The effective user id is part of the name: user 1000 gets pelmora-1000.
fs::path own_name(const SharedTempFolder& shared) {
  return fs::path(shared.path()) / ("pelmora-" + std::to_string(::geteuid()));
}

TEST(PrivateTempFolder, IsTheUsersOwnAndReused) {
  SharedTempFolder shared;
  auto folder = private_temp_folder("pelmora");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, own_name(shared));
  EXPECT_EQ(mode_of(*folder), 0700u);
  EXPECT_EQ(private_temp_folder("pelmora").value(), *folder);

  // A folder of ours that others may write to is not trusted either.
  ASSERT_EQ(::chmod(folder->c_str(), 0777), 0);
  // The loose mode is reported, in octal, and not quietly tightened.
  auto loose = private_temp_folder("pelmora");
  ASSERT_FALSE(loose.ok());
  EXPECT_EQ(loose.error(), folder->string() + ": 其他用户可写 (权限 777)");
}

TEST(PrivateTempFolder, RefusesWhatAnotherUserPlantedUnderItsName) {
  // Acting as a second user is not possible everywhere, so the test is skipped with the reason.
  if (auto problem = testing::other_user_problem(); !problem.empty()) GTEST_SKIP() << problem;
  testing::TempHome home;
  SharedTempFolder shared;
  const fs::path victim = home.dir() / "notes.txt";
  testing::write_file(victim, "precious");
  const std::string planted = own_name(shared).string();
  const std::string planted_link = planted + "/clip.wav";
  const std::string victim_text = victim.string();

  // Another user makes the folder first, open to all, with a link where the audio would go.
  ASSERT_TRUE(testing::run_as_other_user([&] {
    // mkdir's mode is reduced by the umask, for example to 0755 with 022, so chmod sets the open
    // mode explicitly.
    return ::mkdir(planted.c_str(), 0777) == 0 && ::chmod(planted.c_str(), 0777) == 0 &&
           ::symlink(victim_text.c_str(), planted_link.c_str()) == 0;
  }));
  auto folder = private_temp_folder("pelmora");
  ASSERT_FALSE(folder.ok());
  EXPECT_NE(folder.error().find(": 属于其他用户 (uid "), std::string::npos) << folder.error();

  // Or a link of that name into a folder of its choice.
  ASSERT_EQ(::unlink(planted_link.c_str()), 0);
  ASSERT_EQ(::rmdir(planted.c_str()), 0);
  const std::string target = (fs::path(shared.path()) / "target").string();
  ASSERT_TRUE(testing::run_as_other_user(
      [&] { return ::mkdir(target.c_str(), 0777) == 0 && ::symlink(target.c_str(), planted.c_str()) == 0; }));
  auto linked = private_temp_folder("pelmora");
  ASSERT_FALSE(linked.ok());
  // The link leads to a real folder, so this answer shows that the name itself is examined and the
  // link is not followed.
  EXPECT_NE(linked.error().find(": 不是目录"), std::string::npos) << linked.error();
  EXPECT_EQ(testing::read_file(victim), "precious");
}

}  // namespace
}  // namespace pelmora
