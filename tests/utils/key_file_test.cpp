/*
 * Puts key files through a real file system under a temporary home: a 32-byte key is made on first
 * use and read back afterwards, and an unsuitable file is refused. load_or_create_key_file is the
 * way in that may create a key, read_key_file works on an existing one, and tidy_key_folder cleans
 * up around them. Since access rights matter as much as content here, modes are set and compared
 * directly.
 */
#include "utils/files/key_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>

#include "support/temp_home.hpp"
#include "utils/log/log_writer.hpp"
#include "utils/log/logger.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::write_file;
using Key = std::array<unsigned char, 32>;

// lstat does not follow links, so a link would show its own mode. The mask drops the file type,
// which leaves a value that compares with 0600 or 0700; if lstat fails, the check is recorded and
// the zeroed struct gives 0.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(KeyFile, IsMadeOnceWithOwnerOnlyModesAndReadBack) {
  TempHome home;
  const fs::path file = *app_config_folder() / "secret.key";
  EXPECT_EQ(file, home.config_home() / "ZaliqoPelmora" / "secret.key");
  Key made{}, again{};
  ASSERT_TRUE(load_or_create_key_file(file, made).ok());
  ASSERT_TRUE(load_or_create_key_file(file, again).ok());
  EXPECT_EQ(made, again);
  // Two untouched arrays would be equal as well, so a key of zeros is ruled out separately.
  EXPECT_NE(made, Key{});
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  // Nothing of the creation is left beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(KeyFile, AFifoOrALinkIsRefusedAtOnce) {
  TempHome home;
  const fs::path folder = *app_config_folder();
  fs::create_directories(folder);
  Key key{};
  // Opening a FIFO used to wait for a writer for ever.
  ASSERT_EQ(::mkfifo((folder / "secret.key").c_str(), 0600), 0);
  // A wrong kind of file under the key's name is an error, not a reason to make a new key in its
  // place.
  auto fifo = load_or_create_key_file(folder / "secret.key", key);
  ASSERT_FALSE(fifo.ok());
  EXPECT_EQ(fifo.error(), "密钥文件无效");

  // The link leads to 32 bytes, a valid length, so the refusal must come from the link and not
  // from the content.
  write_file(home.dir() / "elsewhere.key", std::string(32, 'k'));
  fs::create_symlink(home.dir() / "elsewhere.key", folder / "linked.key");
  auto linked = read_key_file(folder / "linked.key", key);
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().rfind("无法读取密钥文件: ", 0), 0u) << linked.error();

  // One byte short of the 32 a key needs.
  write_file(folder / "short.key", std::string(31, 'k'));
  EXPECT_EQ(read_key_file(folder / "short.key", key).error(), "密钥文件无效");
}

TEST(KeyFile, ALooseModeIsTightenedWithAWarning) {
  TempHome home;
  // The logger has to run before the key is read, or the warning would not reach the log files
  // searched below.
  log::init_logger();
  const fs::path file = *app_config_folder() / "secret.key";
  write_file(file, std::string(32, 'k'));
  // Set by chmod, as the mode given at creation depends on the umask.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  Key key{};
  ASSERT_TRUE(read_key_file(file, key).ok());
  EXPECT_EQ(key[0], 'k');
  EXPECT_EQ(mode_of(file), 0600u);
  // The log is written in the background, so the files are complete for this check only after the
  // wait.
  ASSERT_TRUE(log::active_writer()->wait_until_written(std::chrono::seconds(60)));
  std::string log_text;
  for (const auto& entry : fs::directory_iterator(home.root() / "logs")) log_text += read_file(entry.path());
  EXPECT_NE(log_text.find(" WARN 密钥文件 " + file.string() + " 的权限为 644，其他用户可能已读取该密钥；已改为 600"),
            std::string::npos)
      << log_text;
}

TEST(KeyFile, TidyingTheFolderTightensItAndRemovesLeftOverTemporaryFiles) {
  TempHome home;
  const fs::path folder = *app_config_folder();
  fs::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  write_file(folder / ".secret.key.Ab12Cd", std::string(32, 'x'));
  write_file(folder / ".services.key.Zz99yY", std::string(32, 'x'));
  write_file(folder / ".secret.key.fresh1", std::string(32, 'x'));  // a creation under way
  write_file(folder / "secret.key", std::string(32, 'k'));
  write_file(folder / ".notes", "kept");
  // An hour is old enough for a temporary key file to count as left over. The one ending in fresh1
  // keeps its time of writing and has to survive.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(folder / ".secret.key.Ab12Cd", old);
  fs::last_write_time(folder / ".services.key.Zz99yY", old);
  // Just as old as the two that are removed, so it is the name that protects this file, not its
  // age.
  fs::last_write_time(folder / ".notes", old);

  tidy_key_folder(folder);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_FALSE(fs::exists(folder / ".secret.key.Ab12Cd"));
  EXPECT_FALSE(fs::exists(folder / ".services.key.Zz99yY"));
  EXPECT_TRUE(fs::exists(folder / ".secret.key.fresh1"));
  EXPECT_TRUE(fs::exists(folder / "secret.key"));
  EXPECT_TRUE(fs::exists(folder / ".notes"));
}

}  // namespace
}  // namespace pelmora
