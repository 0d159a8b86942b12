/*
 * Reads a whole file into a string through one descriptor, which is closed on every way out.
 */
#include "utils/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelmora {

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(std::string(std::strerror(errno)));
  std::string bytes;
  struct stat info {};
  // A folder can be opened read-only, so it has to be refused here.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return err(std::string(std::strerror(EISDIR)));
  }
  // The size is only a hint: the loop reads on until end of file.
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved first, because close may change errno.
      int cause = errno;
      ::close(fd);
      return err(std::string(std::strerror(cause)));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

}  // namespace pelmora
