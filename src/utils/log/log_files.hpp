#pragma once
// Reading, listing and deleting the daily log files, and parsing their lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json/json.hpp"
#include "utils/result.hpp"

namespace pelmora {

struct LogEntry {
  std::string timestamp;
  std::string level;
  std::string message;
};

Json log_entry_to_json(const LogEntry& entry);

// One line in the log format, the bracket form "[time] [level] message", or any
// other text (stamped with the current time at INFO). Nothing for a blank line or
// an entry the filter rejects; no filter or "all" keeps every entry.
std::optional<LogEntry> parse_log_line(std::string_view line, const std::optional<std::string>& level_filter);

// The entries of the current UTC day's file (or a file named "app.log"), newest
// first, filtered and cut to `limit`; the file is read from its end only as far as
// the limit needs, malformed UTF-8 replaced line by line. Any problem gives an empty list.
std::vector<LogEntry> read_logs(std::optional<std::uint64_t> limit, const std::optional<std::string>& level_filter);

bool is_app_log_file(std::string_view file_name);

// Names in the logs folder that begin with "app.log", in the order the system lists them.
std::vector<std::string> list_log_files();

// Deletes the daily files and every other "*.log" file in the logs folder.
// Error: the system's error text; files deleted before a failure stay deleted.
Result<void> clear_log_files();

}  // namespace pelmora
