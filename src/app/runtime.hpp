#pragma once
// The async runtime: one pool for async command tasks, one for blocking jobs.
// Both are created on first use and live for the whole run.
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace pelmora::runtime {

void spawn(std::function<void()> task);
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
