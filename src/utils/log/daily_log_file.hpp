#pragma once
// The log file of the current UTC day, in one folder. Only the writer thread uses it.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "utils/text/time.hpp"

namespace pelmora::log {

class DailyLogFile {
 public:
  explicit DailyLogFile(std::filesystem::path folder);
  ~DailyLogFile();
  DailyLogFile(const DailyLogFile&) = delete;
  DailyLogFile& operator=(const DailyLogFile&) = delete;

  // Opens (append, create) the file of the UTC day holding `now`; the error text on failure.
  // Without a file, later appends try again.
  std::string open(SystemTime now);

  // Moves to the next day's file once `entry_time` has reached the next UTC midnight.
  // When that file cannot be opened the old one stays in use until the following midnight.
  void roll_if_due(SystemTime entry_time);
  bool roll_due(SystemTime entry_time) const { return entry_time >= next_midnight_; }

  // Appends to the current file. A file deleted or replaced since it was opened is
  // opened again first, so the rest of the day stays visible in the folder.
  void append(std::string_view bytes);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::string open_path(const std::filesystem::path& path);
  bool still_visible() const;
  void close_file();

  std::filesystem::path folder_;
  std::filesystem::path path_;
  SystemTime next_midnight_{};
  int fd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool reopen_failure_reported_ = false;
};

}  // namespace pelmora::log
