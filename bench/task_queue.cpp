// The queue at scale and under contention:
//   - counting (queue_stats) and one progress update with 100,000 tasks queued,
//     against the same with 100 (goal: each at most 2x);
//   - list_all_tasks through the command table with 100,000 tasks, its JSON text
//     included (a figure, and its cost per task against the same call with 1,000);
//   - the common path (add, start, complete) as the number of reporting threads grows.
#include "data/task_queue.hpp"

#include <benchmark/benchmark.h>

#include <iostream>

#include "commands/register_all.hpp"
#include "run_recorder.hpp"

namespace {

using pelmora::data::TaskQueue;
using pelmora::data::TaskType;

constexpr std::size_t kSmall = 100;
constexpr std::size_t kLarge = 100'000;

TaskType transcription(std::size_t i) {
  std::string name = "clip-" + std::to_string(i) + ".mp4";
  return TaskType::VideoTranscription{"/videos/" + name, name};
}

// `count` tasks: every tenth one started, as work commands leave them; also a full
// history. Answers the id of the last task added, the one a running job reports on.
std::string fill(TaskQueue& queue, std::size_t count) {
  for (std::size_t i = 0; i < TaskQueue::kMaxHistory; ++i)
    (void)queue.complete_task(queue.add_task(transcription(i)), "done");
  std::string last;
  for (std::size_t i = 0; i < count; ++i) {
    last = queue.add_task(transcription(i));
    if (i % 10 == 0) (void)queue.start_task(last);
  }
  return last;
}

TaskQueue& queue_of(std::size_t count) {
  static TaskQueue* small = [] {
    auto* q = new TaskQueue;
    fill(*q, kSmall);
    return q;
  }();
  static TaskQueue* large = [] {
    auto* q = new TaskQueue;
    fill(*q, kLarge);
    return q;
  }();
  return count == kSmall ? *small : *large;
}

void QueueStats(benchmark::State& state) {
  TaskQueue& queue = queue_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(queue.queue_stats());
}
BENCHMARK(QueueStats)->Arg(kSmall)->Arg(kLarge);

void ProgressUpdate(benchmark::State& state) {
  TaskQueue& queue = queue_of(static_cast<std::size_t>(state.range(0)));
  const std::string id = queue.list_pending().back().id;
  float progress = 0;
  for (auto _ : state) {
    queue.update_task_progress(id, progress);
    progress = progress < 1 ? progress + 0.001f : 0;
  }
}
BENCHMARK(ProgressUpdate)->Arg(kSmall)->Arg(kLarge);

// The process-wide queue holds `count` tasks for this benchmark.
void ListAllTasksCommand(benchmark::State& state) {
  auto& queue = pelmora::data::task_queue();
  queue.clear_pending();
  queue.clear_history();
  fill(queue, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto answer = pelmora::commands::command_table().call({.command = "list_all_tasks"}, nullptr);
    if (!answer) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer->dump());
  }
  queue.clear_pending();
  queue.clear_history();
}
BENCHMARK(ListAllTasksCommand)->Arg(1'000)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void AddStartComplete(benchmark::State& state) {
  static TaskQueue queue;
  for (auto _ : state) {
    std::string id = queue.add_task(TaskType::VideoTranscription{"/videos/clip.mp4", "clip.mp4"});
    (void)queue.start_task(id);
    benchmark::DoNotOptimize(queue.complete_task(id, std::string("done")));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AddStartComplete)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  auto ratio = [&](const std::string& name, double goal) {
    const auto* large = runs.find(name + "/" + std::to_string(kLarge));
    const auto* small = runs.find(name + "/" + std::to_string(kSmall));
    if (large && small)
      std::cout << name << " at " << kLarge << " tasks / at " << kSmall << ": "
                << large->GetAdjustedRealTime() / small->GetAdjustedRealTime() << " (goal <= " << goal << ")\n";
  };
  ratio("QueueStats", 2);
  ratio("ProgressUpdate", 2);
  const auto* list_large = runs.find("ListAllTasksCommand/" + std::to_string(kLarge));
  const auto* list_small = runs.find("ListAllTasksCommand/1000");
  if (list_large && list_small)
    std::cout << "list_all_tasks with " << kLarge << " tasks: " << list_large->GetAdjustedRealTime()
              << " ms; per task against 1,000 tasks: "
              << (list_large->GetAdjustedRealTime() / (kLarge + TaskQueue::kMaxHistory)) /
                     (list_small->GetAdjustedRealTime() / (1'000 + TaskQueue::kMaxHistory))
              << "\n";
  return 0;
}
