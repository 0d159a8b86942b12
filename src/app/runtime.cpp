#include "app/runtime.hpp"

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

ThreadPool& blocking_pool() {
  static auto* pool = new ThreadPool("pelmora-blocking", 512);
  return *pool;
}

}  // namespace

void spawn(std::function<void()> task) { worker_pool().post(std::move(task)); }
void spawn_blocking_job(std::function<void()> job) { blocking_pool().post(std::move(job)); }

}  // namespace pelmora::runtime
