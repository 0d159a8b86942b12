#include "utils/system/runtime.hpp"

#include <algorithm>
#include <thread>

#include "utils/system/thread_pool.hpp"

namespace pelmora::runtime {
namespace {

// Tasks that wait on other machines and services mostly sleep, so this lane has
// many threads; past them, tasks wait in its queue.
ThreadPool& network_pool() {
  static auto* pool = new ThreadPool(kNetworkLaneThreadName, network_lane_threads());
  return *pool;
}

// Local disk and CPU work: a few threads per core keep the disk and the cores busy.
ThreadPool& local_pool() {
  static auto* pool = new ThreadPool(kLocalLaneThreadName, std::max(8u, 2 * std::thread::hardware_concurrency()));
  return *pool;
}

// Quick tasks only ever wait on locks, small local files and SQLite.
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

std::size_t network_lane_threads() { return std::max(64u, 8 * std::thread::hardware_concurrency()); }

void spawn(Lane lane, std::function<void()> task) {
  switch (lane) {
    case Lane::Quick: return quick_pool().post(std::move(task));
    case Lane::Local: return local_pool().post(std::move(task));
    case Lane::Network: return network_pool().post(std::move(task));
  }
}
void spawn_in_order(std::function<void()> task) { ordered_pool().post(std::move(task)); }
void spawn_blocking_job(std::function<void()> job) { blocking_pool().post(std::move(job)); }

}  // namespace pelmora::runtime
