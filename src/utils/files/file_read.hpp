#pragma once
// Bounded reads of files the user picked. Only regular files are read: the file is
// opened without blocking and checked after the open, so a FIFO, a device (such as
// /dev/zero) or a folder is refused at once instead of hanging or growing memory.
#include <cstddef>
#include <filesystem>
#include <string>

#include "utils/result.hpp"

namespace pelmora {

// An open regular file; closed with the value.
class RegularFile {
 public:
  // Error: the system's text, kNotRegularFileText, or kPathHoldsNulText.
  static Result<RegularFile> open(const std::filesystem::path& path);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  int fd() const { return fd_; }
  // Gives the descriptor away (to a reader that closes it itself).
  int release();
  // The size the file had when it was opened.
  std::size_t size() const { return size_; }

 private:
  RegularFile(int fd, std::size_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::size_t size_ = 0;
};

// Every byte of the regular file, at most `max_bytes`: a longer file fails with
// too_large_text(max_bytes), reading no more than one byte past the limit.
// Other errors as for RegularFile::open, or the system's text.
Result<std::string> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes);

inline constexpr const char* kNotRegularFileText = "不是普通文件";

// "文件大于 64 MiB 的上限" for 64 << 20.
std::string too_large_text(std::size_t max_bytes);
// "64 MiB", "512 KiB", "100 字节": a limit as the user reads it.
std::string byte_size_text(std::size_t bytes);

// The wording of a whole-file read as text when the bytes are not UTF-8.
inline constexpr const char* kNotUtf8Text = "stream did not contain valid UTF-8";

}  // namespace pelmora
