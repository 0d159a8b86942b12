/*
 * Moves finished log lines from reporting threads to one thread that writes the file. A line first
 * takes a slot in the atomic held_ count, then enters pending_ under the mutex; the writer swaps
 * the whole vector out, so disk work happens without the lock. A written line gives its slot back
 * after the append, so held_ at zero means nothing accepted is still waiting.
 */
#include "utils/log/log_writer.hpp"

#include <pthread.h>

#include "utils/log/stderr_line.hpp"

namespace pelmora::log {
namespace {

constexpr std::size_t kWriteChunk = 64 * 1024;

}  // namespace

LogWriter::LogWriter(std::filesystem::path folder, SystemTime now, std::size_t capacity)
    : capacity_(capacity), file_(std::move(folder)) {
  if (std::string failure = file_.open(now); !failure.empty()) {
    print_error_line("打开日志文件失败: " + file_.path().string() + ": " + failure);
  }
  // Started last, once the file has been opened: from here on the writer thread alone uses file_.
  thread_ = std::thread([this] { run(); });
}

LogWriter::~LogWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool LogWriter::reserve() {
  std::size_t held = held_.load(std::memory_order_relaxed);
  do {
    if (held >= capacity_) return false;
  } while (!held_.compare_exchange_weak(held, held + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
  return true;
}

void LogWriter::push_reserved(LogRecord record) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(record));
    // The writer sleeps only on an empty queue: the first line wakes it, later ones need not.
    wake = writer_waiting_ && pending_.size() == 1;
  }
  if (wake) wake_.notify_one();
}

void LogWriter::cancel_reservation() { release_slots(1); }

bool LogWriter::submit(LogRecord record) {
  if (!reserve()) return false;
  push_reserved(std::move(record));
  return true;
}

void LogWriter::release_slots(std::size_t count) {
  // fetch_sub returns the old count, so equality means this call reached zero: 3 held, 3 released.
  if (held_.fetch_sub(count, std::memory_order_acq_rel) == count) {
    // Without the lock the notice could fall between a waiter's check of held_ and its sleep, and
    // be lost.
    std::lock_guard lock(mutex_);
    written_.notify_all();
  }
}

bool LogWriter::wait_until_written(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return written_.wait_for(lock, timeout, [this] { return held_.load(std::memory_order_acquire) == 0; });
}

void LogWriter::hold() {
  std::lock_guard lock(mutex_);
  held_by_test_ = true;
}

void LogWriter::release() {
  {
    std::lock_guard lock(mutex_);
    held_by_test_ = false;
  }
  wake_.notify_all();
}

void LogWriter::run() {
  pthread_setname_np(pthread_self(), "pelmora-log");
  std::vector<LogRecord> batch;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      writer_waiting_ = true;
      wake_.wait(lock, [this] { return stopping_ || (!pending_.empty() && !held_by_test_); });
      writer_waiting_ = false;
      // Stopping wins over queued lines, even while the writer is held.
      if (stopping_) return;
      batch.swap(pending_);  // both vectors keep their capacity
    }
    write_batch(batch);
    batch.clear();
  }
}

void LogWriter::write_batch(std::vector<LogRecord>& batch) {
  std::string chunk;
  chunk.reserve(kWriteChunk);
  std::size_t in_chunk = 0;
  auto flush = [&] {
    if (chunk.empty()) return;
    file_.append(chunk);
    chunk.clear();
    release_slots(in_chunk);  // written, or lost to a failed write: no longer held
    in_chunk = 0;
  };
  for (LogRecord& record : batch) {
    if (file_.roll_due(record.time)) {
      flush();  // the lines before midnight stay in the old day's file
      file_.roll_if_due(record.time);
    }
    chunk.append(record.text);
    ++in_chunk;
    // Tested after the append, so a chunk may exceed the limit by part of one record; records are
    // never split.
    if (chunk.size() >= kWriteChunk) flush();
  }
  flush();
}

}  // namespace pelmora::log
