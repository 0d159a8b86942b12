// The job lane and its registry on their own: what the task commands and
// quitting do to a job's tasks, its flag and its gate.
#include <gtest/gtest.h>

#include <future>

#include "commands/job_lane.hpp"
#include "data/task_queue.hpp"
#include "ipc/events.hpp"
#include "support/eventually.hpp"
#include "support/timeline.hpp"

namespace pelmora::commands {
namespace {

using data::TaskStatus;

// Records the events of a test in a timeline in place of the page. The registry and the task queue
// are shared by the whole process, so a test has to end its jobs itself, and ids from begin_task
// are used to find its own tasks.
class Lane : public ::testing::Test {
 protected:
  void SetUp() override { ipc::set_event_sink(timeline); }
  // Without this the sink would stay in place after the test and later events would still go to
  // its timeline.
  void TearDown() override { ipc::set_event_sink(nullptr); }
  static data::TaskType video(const char* name) { return data::TaskType::VideoTranscription{"/v", name}; }
  // The lookup result is dereferenced unchecked, so the id must belong to a task in the queue.
  static TaskStatus status_of(const std::string& id) { return *data::task_queue().find_task_status(id); }

  JobRegistry& registry = job_registry();
  std::shared_ptr<testing::Timeline> timeline = std::make_shared<testing::Timeline>();
};

TEST_F(Lane, PausingOneTaskOfAJobHoldsAllOfItAndItsNextTaskStartsPaused) {
  JobLane lane;
  const std::string a = lane.begin_task(video("a")), b = lane.begin_task(video("b"));
  ASSERT_TRUE(registry.pause_task(a).ok());
  EXPECT_EQ(status_of(a), TaskStatus::paused());
  EXPECT_EQ(status_of(b), TaskStatus::paused());
  const std::string c = lane.begin_task(video("c"));
  EXPECT_EQ(status_of(c), TaskStatus::paused());

  // Progress keeps the paused status, in the queue and on the page.
  lane.progress(b, 0.5f);
  // This is the whole timeline so far: starting and pausing the tasks sent no event of their own.
  EXPECT_EQ(timeline->take(), std::vector<std::string>{
                                  R"(event task-progress {"progress":0.5,"status":"paused","task_id":")" + b + "\"}"});
  auto held = std::async(std::launch::async, [&] { return lane.hold(); });
  EXPECT_EQ(held.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);  // still held

  // The pause was asked for through a and is lifted through c: the gate belongs to the job, so any
  // of its tasks can open it. hold() then answers true, meaning the work may go on.
  ASSERT_TRUE(registry.resume_task(c).ok());
  EXPECT_TRUE(held.get());
  for (const auto& id : {a, b, c}) EXPECT_EQ(status_of(id), TaskStatus::running());
}

TEST_F(Lane, CancelAllEndsEveryJobAndTaskWithoutEvents) {
  auto& queue = data::task_queue();
  // Added to the queue without a job, so cancel_all has no way to it and it stays pending below.
  const std::string by_hand = queue.add_task(video("queued by hand"));
  auto first = std::make_unique<JobLane>();
  auto second = std::make_unique<JobLane>();
  const std::string a = first->begin_task(video("a")), b = first->begin_task(video("b"));
  const std::string c = second->begin_task(data::TaskType::LinkParsing{{"x"}}, JobLane::Start::IntoCurrentSlot);
  ASSERT_TRUE(registry.pause_task(c).ok());
  // Pausing c has closed the second job's gate, so hold() would block this thread; it waits on
  // another one until the cancel lets it go with false.
  auto held = std::async(std::launch::async, [&] { return second->hold(); });
  EXPECT_TRUE(registry.any_running());

  // The count is of jobs, not tasks: three tasks in two lanes give 2.
  EXPECT_EQ(registry.cancel_all(), 2u);
  EXPECT_FALSE(held.get());  // a held job lets go at once
  EXPECT_TRUE(first->cancelled() && second->cancelled());
  for (const auto& id : {a, b, c}) EXPECT_EQ(status_of(id), TaskStatus::cancelled()) << id;
  EXPECT_EQ(status_of(by_hand), TaskStatus::pending());

  // The work's last reports change nothing and tell the page nothing.
  EXPECT_FALSE(first->complete(a, "text"));
  EXPECT_FALSE(first->fail(b, "boom"));
  EXPECT_FALSE(second->complete_current(c, "recorded", "announced"));
  EXPECT_EQ(status_of(a), TaskStatus::cancelled());
  EXPECT_TRUE(timeline->take().empty());
  EXPECT_EQ(registry.cancel_all(), 0u);  // nothing left to cancel

  // Destroying a lane closes its job in the registry, which is why nothing is running afterwards.
  first.reset();
  second.reset();
  EXPECT_FALSE(registry.any_running());
}

TEST_F(Lane, ACancelAfterTheEndFindsNoTaskAndChangesNothing) {
  JobLane lane;
  const std::string id = lane.begin_task(video("a"));
  ASSERT_TRUE(lane.complete(id, "text"));
  // Completing took the task out of the registry, so the cancel is refused. The job's flag must
  // stay clear, since a job can have further tasks to work on.
  auto refused = registry.cancel_task(id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "任务不存在: " + id);
  EXPECT_FALSE(lane.cancelled());
  EXPECT_EQ(status_of(id), TaskStatus::completed());
  EXPECT_EQ(timeline->take(),
            std::vector<std::string>{R"(event task-completed {"result":"text","task_id":")" + id + "\"}"});
}

TEST_F(Lane, ATaskCancelledBeforeItsStartCancelsItsJob) {
  auto& queue = data::task_queue();
  auto job = registry.open_job();
  const std::string id = queue.add_task(video("a"));
  ASSERT_TRUE(registry.cancel_task(id).ok());  // not registered yet: only the record
  // Registration notices the record cancelled in the meantime: it answers false, so the work must
  // not start, and cancels the whole job. Otherwise a cancel falling between adding and
  // registering would be lost.
  EXPECT_FALSE(registry.begin_task(job, id, false));
  EXPECT_TRUE(job->cancelled());
  EXPECT_EQ(status_of(id), TaskStatus::cancelled());
  // The job was opened directly, without a JobLane whose destruction would close it, so the test
  // closes it by hand.
  registry.close_job(job);
  EXPECT_FALSE(registry.any_running());
}

TEST_F(Lane, ABatchThatFindsTheSlotTakenRunsInPlaceAndStillEnds) {
  JobLane other, lane;
  const std::string holder = other.begin_task(data::TaskType::LinkParsing{{"x"}}, JobLane::Start::IntoCurrentSlot);
  // The slot already holds the other lane's task. This one is started all the same and keeps its
  // place in the queue, so finding it later must not depend on the current slot.
  const std::string id = lane.begin_task(data::TaskType::LinkParsing{{"y"}}, JobLane::Start::IntoCurrentSlot);
  EXPECT_EQ(data::task_queue().peek_current_task()->id, holder);
  EXPECT_EQ(status_of(id), TaskStatus::running());
  ASSERT_TRUE(registry.pause_task(id).ok());  // pausable where it stands
  ASSERT_TRUE(registry.resume_task(id).ok());
  // The first text is stored as the task's result and the second is meant for the announcement;
  // the check below finds the first in the record.
  ASSERT_TRUE(lane.complete_current(id, "解析完成: 1 成功, 0 失败", "1/1 成功"));
  auto task = data::task_queue().find_task(id);
  EXPECT_EQ(task->status, TaskStatus::completed());
  EXPECT_EQ(task->result, "解析完成: 1 成功, 0 失败");
}

}  // namespace
}  // namespace pelmora::commands
