#pragma once
// The process-wide log. Reporting never blocks: lines go to a bounded queue
// that one writer thread empties into the day's file.
#include <fmt/format.h>

#include <string_view>

namespace pelmora::log {

enum class Level { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

// The environment variable whose level name ("debug", "warn", ...) replaces the INFO threshold.
inline constexpr const char* kLevelOverrideVariable = "PELMORA_LOG";

// Sets up the daily log in logs_dir() once; later calls do nothing. Problems go to
// standard error and leave the run without a log. Lines reported before are discarded.
void init_logger();

class LogWriter;
// The writer after a successful set-up, else null (diagnostics and tests).
LogWriter* active_writer();

// True when a line of this level would be written: set up, at or above the threshold,
// and the queue has room.
bool enabled(Level level);
// Hands one line to the writer; dropped when logging is not set up or the queue is full.
void write(Level level, std::string_view message);

template <class... A>
void report(Level level, fmt::format_string<A...> format, A&&... args) {
  if (enabled(level)) write(level, fmt::format(format, std::forward<A>(args)...));
}
template <class... A>
void error(fmt::format_string<A...> f, A&&... a) {
  report(Level::Error, f, std::forward<A>(a)...);
}
template <class... A>
void warn(fmt::format_string<A...> f, A&&... a) {
  report(Level::Warn, f, std::forward<A>(a)...);
}
template <class... A>
void info(fmt::format_string<A...> f, A&&... a) {
  report(Level::Info, f, std::forward<A>(a)...);
}
template <class... A>
void debug(fmt::format_string<A...> f, A&&... a) {
  report(Level::Debug, f, std::forward<A>(a)...);
}
template <class... A>
void trace(fmt::format_string<A...> f, A&&... a) {
  report(Level::Trace, f, std::forward<A>(a)...);
}

}  // namespace pelmora::log
