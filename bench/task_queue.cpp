// Throughput of the queue's common path (add, start, complete) as the number of
// reporting threads grows. One item is one whole add + start + complete.
#include "data/task_queue.hpp"

#include <benchmark/benchmark.h>

namespace {

using pelmora::data::TaskType;

void AddStartComplete(benchmark::State& state) {
  auto& queue = pelmora::data::task_queue();
  for (auto _ : state) {
    std::string id = queue.add_task(TaskType::VideoTranscription{"/videos/clip.mp4", "clip.mp4"});
    (void)queue.start_task(id);
    benchmark::DoNotOptimize(queue.complete_task(id, std::string("done")));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AddStartComplete)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
