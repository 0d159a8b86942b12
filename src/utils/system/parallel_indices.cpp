/*
 * Spreads jobs over the calling thread and its helpers, which draw indices from one shared atomic
 * counter until it runs out or a job throws.
 */
#include "utils/system/parallel_indices.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmora {

std::size_t usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  // hardware_concurrency() may answer 0 when it cannot tell.
  return std::max(1u, std::thread::hardware_concurrency());
}

void run_for_each_index(std::size_t count, std::size_t max_threads, const std::function<void(std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  auto work = [&] {
    for (std::size_t i = next++; i < count && !failed; i = next++) {
      try {
        job(i);
      } catch (...) {
        std::lock_guard lock(failure_mutex);
        // The first exception wins; later ones are dropped.
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  // Counts the caller: count 3 and max_threads 8 give 3, so two helpers start.
  const std::size_t threads = std::min(count, std::max<std::size_t>(max_threads, 1));
  {
    // Leaving this block joins the helpers, so `failure` is read below without the mutex.
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace pelmora
