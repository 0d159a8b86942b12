/*
 * Formats a log entry as time, padded level and message, and parses level names. The level tables
 * are indexed by the numeric value of Level, so their order must match the enum.
 */
#include "utils/log_line.hpp"

#include <array>

#include "utils/text.hpp"
#include "utils/utf8.hpp"

namespace pelmora::log {
namespace {

constexpr std::array<std::string_view, 5> kColumns{"ERROR", " WARN", " INFO", "DEBUG", "TRACE"};
constexpr std::array<std::string_view, 5> kWords{"ERROR", "WARN", "INFO", "DEBUG", "TRACE"};

}  // namespace

std::string_view level_column(Level level) { return kColumns[static_cast<std::size_t>(level)]; }
std::string_view level_word(Level level) { return kWords[static_cast<std::size_t>(level)]; }

std::string format_log_line(Level level, SystemTime time, std::string_view message) {
  std::string time_text = log_time_text(time);
  std::string line;
  // 7 covers two spaces and the five level columns, 1 the line feed.
  line.reserve(time_text.size() + 7 + message.size() + 1);
  line.append(time_text).append(" ").append(level_column(level)).append(" ");
  if (is_valid_utf8(message))
    line.append(message);
  else
    line.append(utf8_lossy(message));
  line.push_back('\n');
  return line;
}

// Trims and uppercases first, so " warn " matches "WARN"; the match's index is the Level value.
std::optional<Level> parse_level_name(std::string_view text) {
  std::string upper = unicode_upper(trim_unicode(text));
  for (std::size_t i = 0; i < kWords.size(); ++i)
    if (upper == kWords[i]) return static_cast<Level>(i);
  return std::nullopt;
}

std::string daily_log_file_name(SystemTime time) { return "app.log." + utc_date_text(time); }

}  // namespace pelmora::log
