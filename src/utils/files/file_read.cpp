#include "utils/files/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "utils/files/path_text.hpp"

namespace pelmora {
namespace {

std::string system_text(int code) { return std::strerror(code); }

}  // namespace

Result<RegularFile> RegularFile::open(const std::filesystem::path& path) {
  if (auto usable = check_path_text(path); !usable) return err(std::move(usable).error());
  // O_NONBLOCK: opening a FIFO without a writer would wait for one; O_NOCTTY: a
  // terminal must not become ours.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return err(system_text(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int cause = errno;
    ::close(fd);
    return err(system_text(cause));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return err(std::string(S_ISDIR(info.st_mode) ? system_text(EISDIR) : kNotRegularFileText));
  }
  // Regular files never block; later reads must not see EAGAIN from a flag meant for the open.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return RegularFile(fd, info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

int RegularFile::release() { return std::exchange(fd_, -1); }

Result<std::string> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
  PELMORA_TRY(RegularFile file, RegularFile::open(path));
  if (file.size() > max_bytes) return err(too_large_text(max_bytes));
  std::string bytes;
  bytes.reserve(file.size());
  char buffer[65536];
  // The size may change while we read: the limit holds for what is read, not what was announced.
  while (bytes.size() <= max_bytes) {
    ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return err(system_text(errno));
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return err(too_large_text(max_bytes));
}

std::string too_large_text(std::size_t max_bytes) { return "文件大于 " + byte_size_text(max_bytes) + " 的上限"; }

std::string byte_size_text(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  constexpr std::size_t kMiB = kKiB * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " 字节";
}

}  // namespace pelmora
