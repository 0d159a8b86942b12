/*
 * Reads, lists and clears the log files in the logs folder. read_logs walks one file from its end
 * and sends the lines through parse_log_line, which tries two layouts, falls back to an INFO entry
 * holding the whole line, and then applies the level filter. Listing and clearing share the name
 * test is_app_log_file, but clearing also takes regular files with the log extension. A folder
 * that does not exist counts as empty, not as an error.
 */
#include "utils/log/log_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "utils/files/entry_exists.hpp"
#include "utils/files/lines_from_end.hpp"
#include "utils/files/paths.hpp"
#include "utils/log/log_line.hpp"
#include "utils/system/clock.hpp"
#include "utils/text/text.hpp"
#include "utils/text/time.hpp"
#include "utils/text/utf8.hpp"

namespace fs = std::filesystem;

namespace pelmora {
namespace {

// Longer lines are read cut to this many bytes, so a few entries never need much memory.
constexpr std::size_t kMaxLogLineBytes = 64 * 1024;

constexpr std::array<std::string_view, 5> kLevelWords{"ERROR", "WARN", "INFO", "DEBUG", "TRACE"};

// Up to three parts: the text before the first separator, between the first two, and the rest.
std::vector<std::string_view> split_in_three(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  // Stopping at two cuts leaves later separators in the last part: "a b c d" gives "a", "b" and "c
  // d". With fewer than two separators there are fewer parts, which the callers take as a
  // different layout.
  while (parts.size() < 2) {
    auto at = text.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.push_back(text);
  return parts;
}

std::string_view drop_leading(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return text;
}

std::optional<LogEntry> log_format_entry(std::string_view t) {
  auto parts = split_in_three(t, ' ');
  if (parts.size() != 3) return std::nullopt;
  // A level padded with spaces leaves the middle part empty, so the two parts are joined again and
  // trimmed: "T  INFO x" splits into "T", "" and "INFO x", and still yields level INFO with
  // message "x".
  std::string joined = std::string(parts[1]) + " " + std::string(parts[2]);
  std::string_view rest = trim_unicode(joined);
  for (std::string_view word : kLevelWords) {
    if (rest.substr(0, word.size()) == word)
      return LogEntry{std::string(trim_unicode(parts[0])), std::string(word),
                      std::string(trim_unicode(rest.substr(word.size())))};
  }
  return std::nullopt;
}

// Takes "[T][warn] text" apart at the closing brackets into "[T", "[warn" and " text", giving T,
// WARN and "text". Later closing brackets stay in the message.
std::optional<LogEntry> bracket_entry(std::string_view t) {
  if (t.empty() || t.front() != '[') return std::nullopt;
  auto parts = split_in_three(t, ']');
  if (parts.size() != 3) return std::nullopt;
  std::string_view level = trim_unicode(drop_leading(trim_unicode(parts[1]), '['));
  return LogEntry{std::string(trim_unicode(drop_leading(parts[0], '['))), unicode_upper(level),
                  std::string(trim_unicode(parts[2]))};
}

bool passes(const LogEntry& entry, const std::optional<std::string>& filter) {
  if (!filter || *filter == "all") return true;
  // Both sides are lowered, so "warn" matches WARN, while the word "all" above must be in lower
  // case.
  return unicode_lower(entry.level) == unicode_lower(*filter);
}

// Rules of the extension: after the last ".", unless that "." opens the name.
bool has_log_extension(std::string_view name) {
  auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "log";
}

}  // namespace

Json log_entry_to_json(const LogEntry& entry) {
  Json out = Json::object();
  out["timestamp"] = entry.timestamp;
  out["level"] = entry.level;
  out["message"] = entry.message;
  return out;
}

std::optional<LogEntry> parse_log_line(std::string_view line, const std::optional<std::string>& level_filter) {
  std::string_view t = trim_unicode(line);
  if (t.empty()) return std::nullopt;
  std::optional<LogEntry> entry = log_format_entry(t);
  if (!entry) entry = bracket_entry(t);
  // Free text carries no time or level of its own, so it gets the time of reading and INFO; a
  // filter for errors therefore drops it.
  if (!entry) entry = LogEntry{rfc3339_utc(now()), "INFO", std::string(t)};
  if (!passes(*entry, level_filter)) return std::nullopt;
  return entry;
}

std::vector<LogEntry> read_logs(std::optional<std::uint64_t> limit, const std::optional<std::string>& level_filter) {
  fs::path folder = logs_dir();
  if (!any_entry_at(folder)) return {};
  // Only one file is read: that of the current day or, when there is none, app.log.
  fs::path file = folder / log::daily_log_file_name(now());
  if (!any_entry_at(file)) file = folder / "app.log";
  if (!any_entry_at(file)) return {};
  // The callback compares the count after adding an entry, so a limit of 0 would otherwise return
  // one.
  if (limit && *limit == 0) return {};

  // Newest first, reading no further back than the limit needs; a malformed byte
  // spoils only its own line.
  std::vector<LogEntry> entries;
  auto read = for_each_line_from_end(file, kMaxLogLineBytes, [&](std::string_view line) {
    auto entry =
        is_valid_utf8(line) ? parse_log_line(line, level_filter) : parse_log_line(utf8_lossy(line), level_filter);
    if (entry) entries.push_back(std::move(*entry));
    // Only entries that passed the filter count towards the limit, so a rare level can take the
    // walk back to the start of the file.
    return !limit || entries.size() < *limit;
  });
  if (!read) return {};
  return entries;
}

// A prefix test: "app.log" and "app.log.1" pass, "my-app.log" does not.
bool is_app_log_file(std::string_view file_name) { return file_name.substr(0, 7) == "app.log"; }

std::vector<std::string> list_log_files() {
  std::vector<std::string> names;
  fs::path folder = logs_dir();
  if (!any_entry_at(folder)) return names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // The error_code forms do not throw on a failed directory read; the walk ends and the names
  // found so far are returned.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (is_app_log_file(name) && is_valid_utf8(name)) names.push_back(std::move(name));
  }
  return names;
}

Result<void> clear_log_files() {
  fs::path folder = logs_dir();
  if (!any_entry_at(folder)) return {};
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return err(ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    std::string name = path.filename().string();
    // symlink_status looks at the entry itself, so a link named "x.log" does not count as a
    // regular file.
    fs::file_type type = it->symlink_status(ec).type();
    if (ec) return err(ec.message());
    bool log_file = type == fs::file_type::regular && has_log_extension(name);
    // This test ignores the file type, so a link with such a name is removed too, without touching
    // its target. The first failing entry ends the clear, and files already removed stay removed.
    bool daily_file = is_valid_utf8(name) && is_app_log_file(name);
    if (!log_file && !daily_file) continue;
    // Removed as a file: a folder of such a name makes the clear fail.
    if (::unlink(path.c_str()) != 0) return err(std::string(std::strerror(errno)));
  }
  if (ec) return err(ec.message());  // an entry that could not be read ends the walk
  return {};
}

}  // namespace pelmora
