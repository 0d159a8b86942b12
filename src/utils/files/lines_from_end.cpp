/*
 * Walks a regular file backwards in fixed blocks and hands its lines to a callback, last line
 * first, until the callback returns false. Each line feed found fixes the start of the line after
 * it, and `line_end` then moves down to that feed. A line inside the current block is passed
 * straight from it; one that crosses blocks or exceeds the limit is read again into `long_line`.
 * Both buffers are reused, so a view is valid only during its callback.
 */
#include "utils/files/lines_from_end.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace pelmora {
namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  int fd() const { return fd_; }

  // Reads [offset, offset + size) whole, unless the file ends first.
  Result<std::size_t> read_at(off_t offset, char* into, std::size_t size) const {
    // pread may return less than asked for, so it is repeated; a result below `size` means the
    // file ended.
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_, into + done, size - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return err(std::string(std::strerror(errno)));
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
};

std::string_view without_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

Status<> for_each_line_from_end(const std::filesystem::path& path, std::size_t max_line_bytes,
                                const std::function<bool(std::string_view line)>& on_line) {
  ReadOnlyFile file(path);
  if (file.fd() < 0) return err(std::string(std::strerror(errno)));
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return err(std::string(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return err(std::string("not a regular file"));
  const off_t size = info.st_size;
  // An empty file has no lines, and the read at `size - 1` below needs at least one byte.
  if (size == 0) return {};

  std::vector<char> block(kBlockBytes);
  std::string long_line;
  // The line being looked for ends at `line_end` (its line feed excluded).
  off_t line_end = size;
  char last = 0;
  PELMORA_TRY(std::size_t got, file.read_at(size - 1, &last, 1));
  // A final line feed ends the last line and does not start an empty one: "a\nb\n" has size 4 and
  // line_end 3, and yields "b", then "a".
  if (got == 1 && last == '\n') line_end = size - 1;

  // Hands over [start, line_end); from the block when it lies inside, else read again, cut.
  // Only a line feed takes a carriage return before it along: an unfinished last line keeps it.
  auto finished = [&](std::string_view line) { return line_end == size ? line : without_carriage_return(line); };
  auto emit = [&](off_t start, off_t block_start, std::size_t block_size) -> Result<bool> {
    const auto length = static_cast<std::size_t>(line_end - start);
    // `line_end` can lie beyond this block when the line began in an earlier part of the file than
    // the block read before.
    if (start >= block_start && line_end <= block_start + static_cast<off_t>(block_size) && length <= max_line_bytes)
      return on_line(finished(std::string_view(block.data() + (start - block_start), length)));
    // Memory stays bounded: a longer line is cut to its first `max_line_bytes` bytes.
    long_line.resize(std::min(length, max_line_bytes));
    PELMORA_TRY(std::size_t read, file.read_at(start, long_line.data(), long_line.size()));
    long_line.resize(read);
    std::string_view line(long_line);
    // A cut line no longer holds its own end, so a carriage return at the cut is content and
    // stays.
    return on_line(length <= max_line_bytes ? finished(line) : line);
  };

  off_t block_end = line_end;
  while (block_end > 0) {
    // Blocks do not overlap: with line_end at 150000 they start at 84464, 18928 and 0.
    const off_t block_start = std::max<off_t>(0, block_end - static_cast<off_t>(kBlockBytes));
    const auto block_size = static_cast<std::size_t>(block_end - block_start);
    PELMORA_TRY(std::size_t read, file.read_at(block_start, block.data(), block_size));
    // A short read would leave old bytes in the block's tail, to be taken for file content.
    if (read < block_size) return err(std::string("the file shrank while it was read"));
    for (std::size_t i = block_size; i-- > 0;) {
      if (block[i] != '\n') continue;
      const off_t feed = block_start + static_cast<off_t>(i);
      PELMORA_TRY(bool more, emit(feed + 1, block_start, block_size));
      if (!more) return {};
      line_end = feed;
    }
    block_end = block_start;
  }
  // The file's first line has no line feed before it, so the loop never emits it. The empty block
  // makes a nonempty line be read from the file again.
  PELMORA_TRY(bool more, emit(0, 0, 0));
  (void)more;
  return {};
}

}  // namespace pelmora
