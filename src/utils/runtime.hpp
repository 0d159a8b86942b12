#pragma once
// The async runtime: one pool for async command tasks that may wait on the
// network or on child processes, one for quick command tasks (memory, local files,
// SQLite) that such waits can never fill up, and one for blocking jobs. All are
// created on first use and live for the whole run.
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace pelmora::runtime {

void spawn(std::function<void()> task);
void spawn_quick(std::function<void()> task);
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
