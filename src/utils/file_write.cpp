/*
 * Replaces a file by filling a temporary one in the same folder and renaming it over the target,
 * so a failure before the rename leaves the old content alone.
 */
#include "utils/file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace pelmora {
namespace {

// Opens a fresh temporary file beside `path`; the mode goes through the umask like any other file.
int open_temp(const std::filesystem::path& path, std::string& temp) {
  // Shared by all threads, so two writers in one process get different names; the process id
  // separates processes.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = (path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(counter.fetch_add(1))))
               .string();
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken is worth another try; otherwise errno is left for the caller to
    // read.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  std::string temp;
  int fd = open_temp(path, temp);
  if (fd < 0) return err(std::string(std::strerror(errno)));
  // The code arrives by value, so closing and unlinking cannot change the error that is reported.
  auto fail = [&](int code) -> Result<void> {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return err(std::string(std::strerror(code)));
  };
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0) return fail(errno);
  int closed = ::close(fd);
  // Keeps `fail` from closing the descriptor twice.
  fd = -1;
  if (closed != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace pelmora
