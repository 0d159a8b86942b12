/*
 * Runs one TaskQueue under eight workers and two readers, then compares what the queue holds with
 * what each worker recorded. Workers add their own tasks, take each through one of several endings
 * and note its Fate under a mutex, while the readers keep asking for counts and listings. The
 * final check starts only after both groups have been joined, so it sees a queue at rest.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "data/task_queue.hpp"

namespace pelmora::data {
namespace {

// What a worker did with its task, and so what must be found at the end.
enum class Fate { Completed, Failed, Cancelled, CompletedInSlot, CancelledInSlot, LeftPending };

TEST(TaskQueueConcurrency, ManyWorkersEndWithEveryTaskOnceAndNoDeadlock) {
  // Workers * tasks stays within the history's bound, so nothing may drop out.
  constexpr int kWorkers = 8;
  // Eight workers with twelve tasks each make 96 tasks a round.
  constexpr int kTasksEach = 12;
  constexpr int kRounds = 4;

  for (int round = 0; round < kRounds; ++round) {
    TaskQueue q;
    std::mutex fates_mutex;
    std::map<std::string, Fate> fates;
    std::atomic<bool> done{false};

    auto worker = [&](int w) {
      for (int i = 0; i < kTasksEach; ++i) {
        std::string id = q.add_task(TaskType::VideoTranscription{"/v", std::to_string(w)});
        Fate fate;
        // Remainders 3 and 4 both go to the default branch, so two tasks in five compete for the
        // slot. Worker 0 completes its task 0 and competes with tasks 3 and 4.
        switch ((w + i) % 5) {
          case 0:
            EXPECT_TRUE(q.start_task(id).ok());
            q.update_task_progress(id, 0.5f);
            EXPECT_TRUE(q.complete_task(id, "ok"));
            fate = Fate::Completed;
            break;
          case 1:
            EXPECT_TRUE(q.start_task(id).ok());
            EXPECT_TRUE(q.fail_task(id, "boom"));
            fate = Fate::Failed;
            break;
          case 2:
            EXPECT_TRUE(q.cancel_task_by_id(id).ok());
            fate = Fate::Cancelled;
            break;
          default:
            // Contend for the single slot; the loser keeps its task pending.
            if (q.take_task_into_current(id)) {
              (void)q.pause_task_by_id(id);
              (void)q.resume_task_by_id(id);
              if (i % 2 == 0) {
                EXPECT_TRUE(q.complete_current_task(id, "ok"));
                fate = Fate::CompletedInSlot;
              } else {
                // The task is cancelled while it sits in the slot, which also frees the slot for
                // the other workers.
                EXPECT_TRUE(q.cancel_task_by_id(id).ok());
                fate = Fate::CancelledInSlot;
              }
            } else {
              // The task was never started, and only a running task can be paused.
              EXPECT_FALSE(q.pause_task_by_id(id).ok());
              fate = Fate::LeftPending;
            }
        }
        // Protects the map alone. It is taken after the queue calls, so it does not keep workers
        // from meeting inside the queue.
        std::lock_guard lock(fates_mutex);
        EXPECT_TRUE(fates.emplace(id, fate).second) << "id handed out twice: " << id;
      }
    };
    auto reader = [&] {
      while (!done.load()) {
        auto stats = q.queue_stats();
        EXPECT_LE(stats.total, static_cast<std::size_t>(2 * kWorkers * kTasksEach));
        (void)q.list_all();
        (void)q.find_task_status("task_0");
        (void)q.peek_current_task();
      }
    };

    std::vector<std::thread> threads;
    for (int r = 0; r < 2; ++r) threads.emplace_back(reader);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) workers.emplace_back(worker, w);
    for (auto& t : workers) t.join();
    // Set only after the workers are joined, so the readers overlap with the whole of their work.
    done = true;
    for (auto& t : threads) t.join();

    std::map<std::string, int> seen;
    // Counts each id, because a task listed in two places would not change the size of the map.
    for (const Task& t : q.list_all()) ++seen[t.id];
    ASSERT_EQ(seen.size(), fates.size());
    for (const auto& [id, fate] : fates) {
      SCOPED_TRACE(id);
      EXPECT_EQ(seen[id], 1);
      auto status = q.find_task_status(id);
      ASSERT_TRUE(status);
      switch (fate) {
        case Fate::Completed:
        case Fate::CompletedInSlot: EXPECT_EQ(status->kind, TaskStatus::Kind::Completed); break;
        case Fate::Failed: EXPECT_EQ(status->kind, TaskStatus::Kind::Failed); break;
        case Fate::Cancelled:
        case Fate::CancelledInSlot: EXPECT_EQ(status->kind, TaskStatus::Kind::Cancelled); break;
        case Fate::LeftPending: EXPECT_EQ(status->kind, TaskStatus::Kind::Pending); break;
      }
    }
    // A worker that wins the slot empties it before going on, so no task may be left there.
    EXPECT_FALSE(q.peek_current_task());
    EXPECT_EQ(q.queue_stats().total, fates.size());
  }
}

}  // namespace
}  // namespace pelmora::data
