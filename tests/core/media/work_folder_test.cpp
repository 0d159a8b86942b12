/*
 * Checks that the work folder in the shared temporary folder belongs to this user and is a real
 * folder, both when it is prepared and when it is checked again later. Its name is built from the
 * user's id and so can be foreseen, which is why another user's folder or a link in its place must
 * be refused.
 */
#include "core/media/work_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/other_user.hpp"
#include "support/temp_home.hpp"

namespace pelmora::core::media {
namespace {

namespace fs = std::filesystem;

TEST(WorkFolder, IsPrivateToTheUserAndCheckedBeforeEachUse) {
  pelmora::testing::SharedTempFolder shared;
  auto folder = prepare_work_folder();
  ASSERT_TRUE(folder.ok()) << folder.error().text();
  EXPECT_EQ(*folder, fs::path(shared.path()) / ("pelmora-" + std::to_string(::geteuid())));
  EXPECT_TRUE(check_work_folder(*folder).ok());
  // Replaced by a link meanwhile: refused before anything is written there.
  fs::rename(*folder, fs::path(shared.path()) / "moved");
  fs::create_directory_symlink(fs::path(shared.path()) / "moved", *folder);
  auto checked = check_work_folder(*folder);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().text().rfind("IO 错误: ", 0), 0u) << checked.error().text();
}

TEST(WorkFolder, AnotherUsersFolderOfThatNameIsAClearError) {
  if (auto problem = pelmora::testing::other_user_problem(); !problem.empty()) GTEST_SKIP() << problem;
  pelmora::testing::TempHome home;
  pelmora::testing::SharedTempFolder shared;
  // The planted clip.wav links to this file; its unchanged text shows that nothing was written
  // through the link.
  const fs::path victim = home.dir() / "notes.txt";
  pelmora::testing::write_file(victim, "precious");
  const std::string planted = (fs::path(shared.path()) / ("pelmora-" + std::to_string(::geteuid()))).string();
  const std::string link = planted + "/clip.wav";
  const std::string victim_text = victim.string();
  // The chmod is needed because the umask may take bits from mkdir's mode. With 0777 it is the
  // owner, not a lack of access, that causes the refusal.
  ASSERT_TRUE(pelmora::testing::run_as_other_user([&] {
    return ::mkdir(planted.c_str(), 0777) == 0 && ::chmod(planted.c_str(), 0777) == 0 &&
           ::symlink(victim_text.c_str(), link.c_str()) == 0;
  }));
  auto folder = prepare_work_folder();
  ASSERT_FALSE(folder.ok());
  EXPECT_NE(folder.error().text().find("属于其他用户"), std::string::npos) << folder.error().text();
  EXPECT_EQ(pelmora::testing::read_file(victim), "precious");
}

}  // namespace
}  // namespace pelmora::core::media
