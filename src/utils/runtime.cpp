#include "utils/runtime.hpp"

#include <algorithm>
#include <thread>

#include "utils/thread_pool.hpp"

namespace pelmora::runtime {
namespace {

// Command tasks block on network and child processes, so the pool grows well
// past the core count instead of letting one slow call hold up the others.
ThreadPool& worker_pool() {
  static auto* pool = new ThreadPool("pelmora-worker", std::max(64u, 8 * std::thread::hardware_concurrency()));
  return *pool;
}

// Quick tasks only ever wait on locks, local files and SQLite, so a few threads
// per core keep them moving while the other pool is full of slow calls.
ThreadPool& quick_pool() {
  static auto* pool = new ThreadPool("pelmora-quick", std::max(16u, 4 * std::thread::hardware_concurrency()));
  return *pool;
}

ThreadPool& ordered_pool() {
  static auto* pool = new ThreadPool("pelmora-ordered", 1);
  return *pool;
}

ThreadPool& blocking_pool() {
  static auto* pool = new ThreadPool("pelmora-blocking", 512);
  return *pool;
}

}  // namespace

void spawn(std::function<void()> task) { worker_pool().post(std::move(task)); }
void spawn_quick(std::function<void()> task) { quick_pool().post(std::move(task)); }
void spawn_in_order(std::function<void()> task) { ordered_pool().post(std::move(task)); }
void spawn_blocking_job(std::function<void()> job) { blocking_pool().post(std::move(job)); }

}  // namespace pelmora::runtime
