#pragma once
// The log's write queue: reporting threads hand finished lines to a bounded
// queue without waiting; one thread appends them to the day's file.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "utils/log/daily_log_file.hpp"
#include "utils/text/time.hpp"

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

  // The same in two steps, so that a line is not even formatted when it would be
  // dropped: reserve() takes a place in the queue (false when full: drop the line);
  // a successful reservation is followed by push_reserved() or cancel_reservation().
  bool reserve();
  void push_reserved(LogRecord record);
  void cancel_reservation();
  bool has_room() const { return held() < capacity_; }

  // Lines accepted but not yet written (at most the capacity).
  std::size_t held() const { return held_.load(std::memory_order_acquire); }
  std::size_t capacity() const { return capacity_; }

  // Waits until every accepted line is written; false on time-out.
  bool wait_until_written(std::chrono::milliseconds timeout);

  // Test seam: a held writer takes no further lines off the queue (a stalled disk).
  void hold();
  void release();

 private:
  void run();
  void write_batch(std::vector<LogRecord>& batch);
  void release_slots(std::size_t count);

  const std::size_t capacity_;
  DailyLogFile file_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;     // writer: lines arrived, release, stop
  std::condition_variable written_;  // wait_until_written
  std::vector<LogRecord> pending_;
  bool writer_waiting_ = false;
  bool held_by_test_ = false;
  bool stopping_ = false;

  std::atomic<std::size_t> held_{0};  // reserved, queued or being written
  std::thread thread_;
};

}  // namespace pelmora::log
