#include "utils/log/logger.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "utils/files/paths.hpp"
#include "utils/log/log_line.hpp"
#include "utils/log/log_writer.hpp"
#include "utils/log/stderr_line.hpp"
#include "utils/system/clock.hpp"

namespace pelmora::log {
namespace {

struct Facility {
  std::once_flag set_up;
  std::atomic<LogWriter*> writer{nullptr};
  std::atomic<int> threshold{-1};  // below every level until set-up succeeds
};

// Never destroyed: the writer thread and late reporters may outlive main.
Facility& facility() {
  static Facility* f = new Facility;
  return *f;
}

Level threshold_from_environment() {
  if (const char* value = std::getenv(kLevelOverrideVariable))
    if (auto level = parse_level_name(value)) return *level;
  return Level::Info;
}

void set_up() {
  std::filesystem::path folder = logs_dir();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    print_error_line("创建日志目录失败: " + ec.message());
    return;
  }
  Facility& f = facility();
  f.writer.store(new LogWriter(folder, now()), std::memory_order_release);
  f.threshold.store(static_cast<int>(threshold_from_environment()), std::memory_order_release);
  info("日志系统初始化完成");
}

}  // namespace

void init_logger() { std::call_once(facility().set_up, set_up); }

LogWriter* active_writer() { return facility().writer.load(std::memory_order_acquire); }

// A full queue counts as "not written" too, so that report() skips formatting.
bool enabled(Level level) {
  if (static_cast<int>(level) > facility().threshold.load(std::memory_order_acquire)) return false;
  LogWriter* writer = active_writer();
  return writer && writer->has_room();
}

void write(Level level, std::string_view message) {
  if (static_cast<int>(level) > facility().threshold.load(std::memory_order_acquire)) return;
  LogWriter* writer = active_writer();
  if (!writer || !writer->reserve()) return;
  try {
    SystemTime now = pelmora::now();
    writer->push_reserved(LogRecord{now, format_log_line(level, now, message)});
  } catch (...) {
    writer->cancel_reservation();  // out of memory: the line is lost, the caller goes on
  }
}

}  // namespace pelmora::log
