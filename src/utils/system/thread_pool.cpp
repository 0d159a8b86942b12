#include "utils/system/thread_pool.hpp"

#include <pthread.h>

#include <system_error>

namespace pelmora {

ThreadPool::ThreadPool(std::string name, std::size_t max_threads)
    : name_(std::move(name)), max_threads_(max_threads ? max_threads : 1) {}

ThreadPool::~ThreadPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  ready_.notify_all();
  drained_.wait(lock, [this] { return threads_ == 0; });
}

void ThreadPool::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // Each idle thread takes one queued job (a woken one counts as idle until it has
  // the lock); a job beyond them gets a thread of its own, up to the limit.
  if (jobs_.size() <= idle_ || threads_ >= max_threads_) {
    ready_.notify_one();
    return;
  }
  ++threads_;
  try {
    std::thread([this] { work(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the job waits for a running thread or the next post,
    // and the caller (often a GTK callback) never sees an exception.
    --threads_;
    ready_.notify_one();
  }
}

std::size_t ThreadPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

std::size_t ThreadPool::idle_count() const {
  std::lock_guard lock(mutex_);
  return idle_;
}

void ThreadPool::work() {
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  std::unique_lock lock(mutex_);
  for (;;) {
    while (jobs_.empty() && !stopping_) {
      ++idle_;
      ready_.wait(lock);
      --idle_;
    }
    if (jobs_.empty()) break;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job's failure must not take the pool down; jobs report their own errors.
    }
    lock.lock();
  }
  --threads_;
  drained_.notify_all();
}

}  // namespace pelmora
