#pragma once
// The async runtime: one lane (a pool of its own) per resource that command tasks
// wait on, so that a flood of tasks in one lane never delays the tasks of another,
// and one pool for blocking jobs. All are created on first use and live for the
// whole run.
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace pelmora::runtime {

enum class Lane {
  Quick,    // memory, settings, the task queue, small local files and SQLite
  Local,    // local disk and CPU work: documents, exports, media probes and runs
  Network,  // waits on other machines and services; bounded, the excess queues
};

void spawn(Lane lane, std::function<void()> task);

// The network lane's bound, and the names its and the local lane's threads carry.
std::size_t network_lane_threads();
inline constexpr const char* kNetworkLaneThreadName = "pelmora-net";
inline constexpr const char* kLocalLaneThreadName = "pelmora-local";
// Runs tasks one at a time, in the order they were posted, on a thread of their own
// (the page's calls are read there, off the window's thread, without reordering them).
void spawn_in_order(std::function<void()> task);
void spawn_blocking_job(std::function<void()> job);

// Runs `f` on the blocking pool; the future carries its result.
template <class F>
auto spawn_blocking(F&& f) -> std::future<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
  auto future = task->get_future();
  spawn_blocking_job([task] { (*task)(); });
  return future;
}

}  // namespace pelmora::runtime
