// The queue keeps its counts and its id index as it changes; these cases check
// them against what a walk over the listed tasks gives.
#include <gtest/gtest.h>

#include <random>

#include "data/pending_tasks.hpp"
#include "data/task_queue.hpp"

namespace pelmora::data {
namespace {

using Kind = TaskStatus::Kind;

Task task_with_id(std::string id, std::string name) {
  Task task = new_task(TaskType::VideoTranscription{"/videos/" + name, name});
  task.id = std::move(id);
  return task;
}

// What queue_stats means: every listed task counted by its status.
QueueStats counted_by_walking(const TaskQueue& q) {
  QueueStats stats;
  for (const Task& task : q.list_all()) {
    switch (task.status.kind) {
      case Kind::Pending: ++stats.pending; break;
      case Kind::Running:
      case Kind::Paused: ++stats.running; break;
      case Kind::Completed: ++stats.completed; break;
      case Kind::Failed: ++stats.failed; break;
      case Kind::Cancelled: ++stats.cancelled; break;
    }
    ++stats.total;
  }
  return stats;
}

TEST(TaskQueueIndex, CountsFollowEveryOperationInARandomRun) {
  TaskQueue q;
  std::vector<std::string> ids;
  std::mt19937 random(26);
  auto any_id = [&]() -> std::string {
    if (ids.empty() || random() % 10 == 0) return "task_unknown";
    return ids[random() % ids.size()];
  };
  for (int step = 0; step < 3000; ++step) {
    switch (random() % 13) {
      case 0:
      case 1:
      case 2: ids.push_back(q.add_task(TaskType::AiAnalysis{"text", std::to_string(step)})); break;
      case 3: (void)q.start_task(any_id()); break;
      case 4: q.update_task_progress(any_id(), 0.5f); break;
      case 5: (void)q.complete_task(any_id(), "done"); break;
      case 6: (void)q.fail_task(any_id(), "boom"); break;
      case 7: (void)q.take_task_into_current(any_id()); break;
      case 8: (void)q.complete_current_task(any_id(), "done"); break;
      case 9: (void)q.pause_task_by_id(any_id()); break;
      case 10: (void)q.resume_task_by_id(any_id()); break;
      case 11: (void)q.cancel_task_by_id(any_id()); break;
      case 12:
        if (random() % 20 == 0) random() % 2 ? q.clear_pending() : q.clear_history();
        break;
    }
    ASSERT_EQ(q.queue_stats(), counted_by_walking(q)) << "after step " << step;
  }
}

TEST(TaskQueueIndex, EveryTaskOfALongQueueIsFoundAndTakenFromWhereItStands) {
  TaskQueue q;
  std::vector<std::string> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back(q.add_task(TaskType::LinkParsing{{std::to_string(i)}}));
  // Finish every third task, from the back, so each one leaves from the middle.
  for (std::size_t i = ids.size(); i-- > 0;)
    if (i % 3 == 0) ASSERT_TRUE(q.fail_task(ids[i], "x"));
  std::vector<std::string> waiting;
  for (const Task& task : q.list_pending()) waiting.push_back(task.id);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (i % 3 != 0) expected.push_back(ids[i]);
  EXPECT_EQ(waiting, expected);
  for (const std::string& id : expected) {
    q.update_task_progress(id, 0.25f);
    ASSERT_EQ(q.find_task(id)->progress, 0.25f) << id;
  }
  EXPECT_EQ(q.queue_stats(), (QueueStats{expected.size(), 0, 0, 100, 0, expected.size() + 100}));
}

// Ids are unique as made, but the container still answers the first match when
// two tasks share one, and the second one takes its place once the first leaves.
TEST(TaskQueueIndex, ARepeatedIdFindsTheFirstThenTheNext) {
  PendingTasks tasks;
  tasks.push_back(task_with_id("task_a", "first"));
  tasks.push_back(task_with_id("task_b", "other"));
  tasks.push_back(task_with_id("task_a", "second"));

  auto name = [](const Task* task) { return std::get<TaskType::VideoTranscription>(task->task_type.value).video_name; };
  EXPECT_EQ(name(tasks.find("task_a")), "first");
  ASSERT_TRUE(tasks.update("task_a", [](Task& t) { t.status = TaskStatus::running(); }));
  EXPECT_EQ(tasks.counts().of(Kind::Running), 1u);

  auto taken = tasks.take("task_a");
  ASSERT_TRUE(taken);
  EXPECT_EQ(std::get<TaskType::VideoTranscription>(taken->task_type.value).video_name, "first");
  EXPECT_EQ(name(tasks.find("task_a")), "second");
  EXPECT_EQ(tasks.counts().of(Kind::Running), 0u);
  EXPECT_EQ(tasks.counts().of(Kind::Pending), 2u);

  ASSERT_TRUE(tasks.take("task_a"));
  EXPECT_FALSE(tasks.find("task_a"));
  EXPECT_FALSE(tasks.take("task_a"));
  EXPECT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks.counts().total(), 1u);
}

}  // namespace
}  // namespace pelmora::data
