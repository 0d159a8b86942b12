#pragma once
// The log's write queue: reporting threads hand finished lines to a bounded
// queue without waiting; one thread appends them to the day's file.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "utils/daily_log_file.hpp"
#include "utils/time.hpp"

namespace pelmora::log {

inline constexpr std::size_t kLogQueueCapacity = 128000;

struct LogRecord {
  SystemTime time;   // decides the day's file
  std::string text;  // the finished entry, line feed included
};

class LogWriter {
 public:
  // Opens the file of `now`'s UTC day in `folder` and starts the writer thread.
  // A file that cannot be opened is reported on standard error and tried again later.
  LogWriter(std::filesystem::path folder, SystemTime now, std::size_t capacity = kLogQueueCapacity);
  // Stops the thread; lines still queued are dropped.
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Never waits for the disk: false (line dropped) when the queue is full.
  bool submit(LogRecord record);

  // Lines accepted but not yet written (at most the capacity).
  std::size_t held() const { return held_.load(std::memory_order_acquire); }
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  std::size_t capacity() const { return capacity_; }

  // Waits until every accepted line is written; false on time-out.
  bool wait_until_written(std::chrono::milliseconds timeout);

  // Test seam: a held writer takes no further lines off the queue (a stalled disk).
  void hold();
  void release();

 private:
  void run();
  void write_batch(std::vector<LogRecord>& batch);

  const std::size_t capacity_;
  DailyLogFile file_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;     // writer: lines arrived, release, stop
  std::condition_variable written_;  // wait_until_written
  std::vector<LogRecord> pending_;
  bool writer_waiting_ = false;
  bool held_by_test_ = false;
  bool stopping_ = false;

  std::atomic<std::size_t> held_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::thread thread_;
};

}  // namespace pelmora::log
