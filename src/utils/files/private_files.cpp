/*
 * Makes and checks files and folders meant for the current user alone. Existing entries are
 * examined with lstat, so a link is judged as a link and refused; type and owner are checked
 * before any mode is changed. The ensure and tighten functions repair loose modes, while
 * check_private_folder() changes nothing and refuses them. private_temp_folder() builds on that
 * check, because its parent folder is shared with other users.
 */
#include "utils/files/private_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace pelmora {
namespace {

// Octal 077, every permission bit outside the owner's.
constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

std::string system_text() { return std::strerror(errno); }

std::string shown(const fs::path& path) { return path.string(); }

// Takes group and other bits off an entry of ours that has them; answers those bits.
Result<unsigned> tighten(const fs::path& path, const struct stat& info, mode_t owner_mode) {
  // An entry without such bits keeps its mode, even one stricter than `owner_mode`. A 0755 folder
  // gives 0755 & 077 = 055: it is set to 0700 and 055 is returned.
  if ((info.st_mode & kOthersBits) == 0) return 0u;
  if (::chmod(path.c_str(), owner_mode) != 0)
    return err(fmt::format("{}: 无法收紧权限: {}", shown(path), system_text()));
  return static_cast<unsigned>(info.st_mode & kOthersBits);
}

Status<> owned_by_us(const fs::path& path, const struct stat& info) {
  if (info.st_uid != ::geteuid()) return err(fmt::format("{}: 属于其他用户 (uid {})", shown(path), info.st_uid));
  return {};
}

// An existing regular file of ours, tightened to 0600.
Result<unsigned> tighten_existing_file(const fs::path& file, const struct stat& info) {
  // Links, folders and FIFOs stop here, before the chmod.
  if (!S_ISREG(info.st_mode)) return err(fmt::format("{}: 不是普通文件", shown(file)));
  if (auto owner = owned_by_us(file, info); !owner) return err(std::move(owner).error());
  return tighten(file, info, S_IRUSR | S_IWUSR);
}

}  // namespace

Status<> ensure_private_folder(const fs::path& folder) {
  std::error_code ec;
  // Missing parents get the default mode; the 0700 applies to the last folder. A bare relative
  // name has no parent and skips this step.
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  if (ec) return err(fmt::format("{}: {}", shown(folder), ec.message()));
  // EEXIST says nothing about what is there, so the checks below decide. It also lets two
  // processes create the folder at the same time.
  if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
    return err(fmt::format("{}: {}", shown(folder), system_text()));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return err(fmt::format("{}: {}", shown(folder), system_text()));
  if (!S_ISDIR(info.st_mode)) return err(fmt::format("{}: 不是目录", shown(folder)));
  if (auto owner = owned_by_us(folder, info); !owner) return owner;
  if (auto tightened = tighten(folder, info, S_IRWXU); !tightened) return err(std::move(tightened).error());
  return {};
}

Result<unsigned> ensure_private_file(const fs::path& file) {
  // O_EXCL makes the existence test and the creation one step: success means the file is new, with
  // no looser mode to take away.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd >= 0) {
    ::close(fd);
    return 0u;
  }
  if (errno != EEXIST) return err(fmt::format("{}: {}", shown(file), system_text()));
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return err(fmt::format("{}: {}", shown(file), system_text()));
  return tighten_existing_file(file, info);
}

Result<unsigned> tighten_private_file(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) {
    // A file that does not exist has no bits to remove, so callers need not test for it first.
    if (errno == ENOENT) return 0u;
    return err(fmt::format("{}: {}", shown(file), system_text()));
  }
  return tighten_existing_file(file, info);
}

Status<> check_private_folder(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return err(fmt::format("{}: {}", shown(folder), system_text()));
  if (!S_ISDIR(info.st_mode)) return err(fmt::format("{}: 不是目录 (可能是其他用户放置的链接)", shown(folder)));
  if (auto owner = owned_by_us(folder, info); !owner) return owner;
  // Reading by others is allowed: 0755 & 022 is 0 and passes, 0775 & 022 is 020 and is refused.
  // The 07777 in the message drops the file type bits, so 040775 is shown as 775.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return err(fmt::format("{}: 其他用户可写 (权限 {:o})", shown(folder), info.st_mode & 07777));
  return {};
}

Result<fs::path> private_temp_folder_path(std::string_view base) {
  std::error_code ec;
  fs::path shared = fs::temp_directory_path(ec);
  if (ec) return err(ec.message());
  // The effective user id keeps users apart: base "x" for uid 1000 gives "x-1000".
  return shared / fmt::format("{}-{}", base, ::geteuid());
}

Result<fs::path> private_temp_folder(std::string_view base) {
  PELMORA_TRY(fs::path folder, private_temp_folder_path(base));
  if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
    return err(fmt::format("{}: {}", shown(folder), system_text()));
  // Runs for a new folder as well as a found one. A found folder with loose write bits is an error
  // here, not tightened as in ensure_private_folder().
  if (auto checked = check_private_folder(folder); !checked) return err(checked.error());
  return folder;
}

}  // namespace pelmora
