/*
 * Builds the text of one log entry and turns level names back into levels. format_log_line joins
 * time, padded level and message; it repairs invalid UTF-8 before escaping, since the escaper
 * recognises multi-byte characters by their byte pattern. Both level tables are indexed by the
 * numeric value of Level, so their order must follow that enum.
 */
#include "utils/log/log_line.hpp"

#include <array>

#include "utils/text/text.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::log {
namespace {

constexpr std::array<std::string_view, 5> kColumns{"ERROR", " WARN", " INFO", "DEBUG", "TRACE"};
constexpr std::array<std::string_view, 5> kWords{"ERROR", "WARN", "INFO", "DEBUG", "TRACE"};

// One report is one line of the file: control characters (C0, DEL, C1) and the
// Unicode line and paragraph separators are written as escapes, so no message can
// end its line early or forge an entry after it.
void append_escaped(std::string& line, std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto escape_code = [&line](unsigned code) {
    line.append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4) line.push_back(kHex[(code >> shift) & 0xF]);
  };
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto byte = static_cast<unsigned char>(message[i]);
    const auto next = i + 1 < message.size() ? static_cast<unsigned char>(message[i + 1]) : 0u;
    const auto third = i + 2 < message.size() ? static_cast<unsigned char>(message[i + 2]) : 0u;
    if (byte == '\n') {
      line.append("\\n");
    } else if (byte == '\r') {
      line.append("\\r");
    } else if (byte == '\t') {
      line.append("\\t");
    } else if (byte < 0x20 || byte == 0x7F) {
      escape_code(byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F
      // For U+0080 to U+009F the second UTF-8 byte equals the code point, so it is passed on
      // unchanged and then skipped.
      escape_code(next);
      ++i;
    } else if (byte == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) {  // U+2028, U+2029
      // The last byte carries the low bits: 0xA8 - 0x80 = 0x28, which joined to 0x2000 gives
      // 0x2028.
      escape_code(0x2000u | (third - 0x80u));
      i += 2;
    } else {
      line.push_back(static_cast<char>(byte));
    }
  }
}

}  // namespace

std::string_view level_column(Level level) { return kColumns[static_cast<std::size_t>(level)]; }
std::string_view level_word(Level level) { return kWords[static_cast<std::size_t>(level)]; }

std::string format_log_line(Level level, SystemTime time, std::string_view message) {
  std::string time_text = log_time_text(time);
  std::string line;
  // 7 is two spaces plus the five level columns, 1 the line feed; escapes may still make the
  // string grow.
  line.reserve(time_text.size() + 7 + message.size() + 1);
  line.append(time_text).append(" ").append(level_column(level)).append(" ");
  if (is_valid_utf8(message))
    append_escaped(line, message);
  else
    append_escaped(line, utf8_lossy(message));
  line.push_back('\n');
  return line;
}

std::optional<Level> parse_level_name(std::string_view text) {
  std::string upper = unicode_upper(trim_unicode(text));
  for (std::size_t i = 0; i < kWords.size(); ++i)
    if (upper == kWords[i]) return static_cast<Level>(i);
  return std::nullopt;
}

std::string daily_log_file_name(SystemTime time) { return "app.log." + utc_date_text(time); }

}  // namespace pelmora::log
