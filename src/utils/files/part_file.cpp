#include "utils/files/part_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "utils/files/entry_exists.hpp"
#include "utils/files/path_text.hpp"

namespace pelmora {
namespace fs = std::filesystem;
namespace {

std::string system_text(int code) { return std::strerror(code); }

// ".<name>.<tag>-<pid>-<n>" beside `path`, a different name on every call.
fs::path sibling_name(const fs::path& path, const char* tag) {
  static std::atomic<unsigned> counter{0};
  return path.parent_path() / ("." + path.filename().string() + "." + tag + "-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter.fetch_add(1)));
}

// A second name for the current target, so that a failed placement can put it back.
Result<fs::path> keep_aside(const fs::path& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path aside = sibling_name(target, "old");
    if (::link(target.c_str(), aside.c_str()) == 0) return aside;
    if (errno != EEXIST) return err(system_text(errno));
  }
  return err(system_text(EEXIST));
}

// Makes the renames in the folder survive a crash; a file system that cannot is no failure.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool is_folder(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

PartFile::PartFile(fs::path target, fs::path temp, int fd) : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}

Result<PartFile> PartFile::create(const fs::path& target) {
  // The rename would name the target only up to a NUL: another file would be replaced.
  if (auto usable = check_path_text(target); !usable) return err(std::move(usable).error());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path temp = sibling_name(target, "tmp");
    // The mode goes through the umask like any other file's.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return PartFile(target, std::move(temp), fd);
    if (errno != EEXIST) return err(system_text(errno));
  }
  return err(system_text(EEXIST));
}

PartFile::PartFile(PartFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      placed_(std::exchange(other.placed_, true)) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    placed_ = std::exchange(other.placed_, true);
  }
  return *this;
}

PartFile::~PartFile() { discard(); }

void PartFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!placed_) ::unlink(temp_.c_str());
  placed_ = true;
}

Result<void> PartFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return err(system_text(errno));
    if (n == 0) return err("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
    size_ += static_cast<std::uint64_t>(n);
  }
  return {};
}

Result<void> PartFile::finish() {
  if (::fsync(fd_) != 0) return err(system_text(errno));
  if (::close(std::exchange(fd_, -1)) != 0) return err(system_text(errno));
  return {};
}

Result<void> place_files(std::span<PartFile> files) {
  for (const PartFile& file : files)
    if (is_folder(file.target_)) return err(system_text(EISDIR));

  // One file is replaced atomically; several need the old targets kept until all are in.
  std::vector<std::optional<fs::path>> aside(files.size());
  auto drop_aside = [&aside] {
    for (auto& kept : aside)
      if (kept) ::unlink(kept->c_str());
  };
  if (files.size() > 1) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!any_entry_at(files[i].target_)) continue;
      auto kept = keep_aside(files[i].target_);
      if (!kept) {
        drop_aside();
        return err(kept.error());
      }
      aside[i] = std::move(*kept);
    }
  }

  for (std::size_t i = 0; i < files.size(); ++i) {
    if (::rename(files[i].temp_.c_str(), files[i].target_.c_str()) == 0) continue;
    int code = errno;
    for (std::size_t j = i; j-- > 0;) {
      if (!aside[j])
        ::unlink(files[j].target_.c_str());
      else
        ::rename(aside[j]->c_str(), files[j].target_.c_str());  // failing, the old file stays aside
      aside[j].reset();
    }
    drop_aside();
    return err(system_text(code));
  }
  for (PartFile& file : files) file.placed_ = true;
  drop_aside();
  if (!files.empty()) sync_folder(files.front().target_.parent_path());
  return {};
}

}  // namespace pelmora
