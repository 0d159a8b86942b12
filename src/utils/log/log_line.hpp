#pragma once
// The text of one log entry: "<UTC time, 6 digits>Z <level in 5 columns> <message>\n".
#include <optional>
#include <string>
#include <string_view>

#include "utils/log/logger.hpp"
#include "utils/text/time.hpp"

namespace pelmora::log {

// "ERROR", " WARN", " INFO", "DEBUG", "TRACE".
std::string_view level_column(Level level);
// The level word without padding: "ERROR", "WARN", ...
std::string_view level_word(Level level);

// The whole entry, line feed included; invalid UTF-8 in the message is replaced and
// its control characters are escaped ("\n", "\u001b"), so the entry is one line.
std::string format_log_line(Level level, SystemTime time, std::string_view message);

// The threshold named by the environment override ("debug", "WARN", ...); nothing when unparsable.
std::optional<Level> parse_level_name(std::string_view text);

// "app.log.2026-12-15" for any moment of that UTC day.
std::string daily_log_file_name(SystemTime time);

}  // namespace pelmora::log
