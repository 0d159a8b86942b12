/*
 * Keeps one append descriptor on the log file of a UTC day. open and roll_if_due choose the file,
 * and append checks through still_visible that the descriptor still belongs to path_ before it
 * writes. append does not change days itself, so the caller has to roll first. Opening goes
 * through open_path, which gives up the old descriptor only once the new one has passed its
 * checks.
 */
#include "utils/log/daily_log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "utils/log/log_line.hpp"
#include "utils/log/stderr_line.hpp"

namespace fs = std::filesystem;

namespace pelmora::log {

DailyLogFile::DailyLogFile(fs::path folder) : folder_(std::move(folder)) {}

DailyLogFile::~DailyLogFile() { close_file(); }

void DailyLogFile::close_file() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string DailyLogFile::open_path(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(folder_, ec)) fs::create_directories(folder_, ec);
  // O_NONBLOCK: a FIFO of that name must not hang the writer; regular files ignore it.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, so the code is saved first.
    int code = errno;
    ::close(fd);
    return std::strerror(code);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return "not a regular file";
  }
  close_file();
  fd_ = fd;
  // Device and inode identify the opened file for still_visible.
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  reopen_failure_reported_ = false;
  return {};
}

std::string DailyLogFile::open(SystemTime now) {
  path_ = folder_ / daily_log_file_name(now);
  next_midnight_ = next_utc_midnight(now);
  return open_path(path_);
}

void DailyLogFile::roll_if_due(SystemTime entry_time) {
  if (entry_time < next_midnight_) return;
  fs::path next = folder_ / daily_log_file_name(entry_time);
  // Moved on before the attempt, so a failed switch is not retried and reported for each following
  // entry.
  next_midnight_ = next_utc_midnight(entry_time);
  if (std::string failure = open_path(next); !failure.empty()) {
    print_error_line("切换日志文件失败: " + next.string() + ": " + failure);
    return;
  }
  path_ = std::move(next);
}

bool DailyLogFile::still_visible() const {
  struct stat st {};
  // Other errors, such as a denied permission, do not prove the file gone, so the open descriptor
  // stays in use.
  if (::stat(path_.c_str(), &st) != 0) return errno != ENOENT && errno != ENOTDIR;
  return st.st_dev == dev_ && st.st_ino == ino_;
}

void DailyLogFile::append(std::string_view bytes) {
  if (fd_ < 0 || !still_visible()) {
    std::string failure = open_path(path_);
    // Reported once until an open succeeds again; meanwhile the entries still go to the old
    // descriptor.
    if (!failure.empty() && fd_ >= 0 && !reopen_failure_reported_) {
      print_error_line("重新打开日志文件失败: " + path_.string() + ": " + failure);
      reopen_failure_reported_ = true;
    }
    if (fd_ < 0) return;
  }
  // write may take only part of the bytes, so the loop continues with the rest.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the entries are lost; the next append tries again
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace pelmora::log
