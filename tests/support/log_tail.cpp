/*
 * Measures the whole log at construction and later returns what lies beyond that length. Both
 * readings wait for the writer first, up to a deadline, so queued lines are counted on the right
 * side.
 */
#include "support/log_tail.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "support/eventually.hpp"
#include "support/temp_home.hpp"
#include "utils/files/paths.hpp"
#include "utils/log/log_writer.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::testing {
namespace {

void ensure_process_log() {
  // A static's initialiser runs once, even with several threads; a writer that is already active
  // is kept.
  static const bool ready = [] {
    if (!log::active_writer()) {
      static TempHome home;  // lives as long as the process's log
      log::init_logger();
    }
    return true;
  }();
  (void)ready;
}

// All log files of the run, oldest day first.
std::string whole_log() {
  if (auto* writer = log::active_writer()) writer->wait_until_written(kStateDeadline);
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(logs_dir(), ec)) files.push_back(entry.path());
  // Directory order is unspecified, and the start offset only works if older text stays in front.
  std::sort(files.begin(), files.end());
  std::string text;
  for (const auto& file : files) text += read_file(file);
  return text;
}

}  // namespace

LogTail::LogTail() {
  ensure_process_log();
  start_ = whole_log().size();
}

std::string LogTail::text() const {
  std::string all = whole_log();
  return start_ <= all.size() ? all.substr(start_) : all;
}

}  // namespace pelmora::testing
