/*
 * Pins down what each TaskQueue operation does to a task, given where the task stands and in what
 * status. A table of cases drives the main test: arrange brings a subject task into its starting
 * position, run applies one operation and turns the answer into text, and places, expect_stamp and
 * direct comparisons check where the task ended up and which fields changed. The tests after it
 * cover what a single row cannot show, such as order, the limit on history, clearing and counts.
 * Tests that compare time stamps need a SteppingClock in place before the queue is used.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "data/task_queue.hpp"
#include "support/stepping_clock.hpp"

namespace pelmora::data {
namespace {

using Kind = TaskStatus::Kind;
using testing::SteppingClock;

// A fixed start keeps the stamps independent of the time at which the tests run.
const SystemTime kStart = SystemTime{} + std::chrono::seconds(1'750'000'000);

TaskType transcription(const char* name) { return TaskType::VideoTranscription{"/videos/" + std::string(name), name}; }

// Where the subject task stands before the operation.
enum class From { PendingInQueue, RunningInQueue, RunningInSlot, PausedInSlot, Completed, Failed, Cancelled, Unknown };
// Each value is one call made by run. CompleteCurrentOtherId differs from CompleteCurrent only in
// passing the bystander's id, which is not the id in the slot.
enum class Op {
  Start,
  Complete,
  Fail,
  Take,
  CompleteCurrent,
  CompleteCurrentOtherId,
  Pause,
  Resume,
  Cancel,
  CompleteCancelled
};
// Queue means waiting or running in place, outside the slot; a task can be running in either of
// the two.
enum class Where { Queue, Slot, History, Nowhere };
// None: absent; Kept: as before the operation; Now: set by the operation.
enum class Stamp { None, Kept, Now };

// One row of the table: a starting position, an operation, and all that must hold afterwards. In
// "take running in place", for example, the subject was started in the queue, Take answers "task",
// the subject is then in the slot, started_at is set anew and progress is still 0.5.
struct Case {
  const char* name;
  From from;
  Op op;
  std::string answer;  // "ok", "task", "none" or the exact error text ({id} stands for the id)
  // With Nowhere the test stops after the answer and the search, so the fields below only fill the
  // row.
  Where where;
  Kind status;
  // Judged against the stamp the task had before the operation, not against a fixed time.
  Stamp started;
  Stamp completed;
  float progress;
  std::optional<std::string> result;
};

// Ids are known only once the queue has made them, so with_id puts the real one in while the test
// runs. This string and kNoResult must stay above kCases: objects like these are initialized in
// the order they are defined, and the table copies them.
const std::string kNotFound = "任务不存在: {id}";
const std::optional<std::string> kNoResult;

// The subject's progress before the operation; tasks completed during set-up have 1.
constexpr float kHalf = 0.5f;

// clang-format off: one case per line reads as a table.
const Case kCases[] = {
    {"start pending", From::PendingInQueue, Op::Start, "ok", Where::Queue, Kind::Running, Stamp::Now, Stamp::None,
     kHalf, kNoResult},
    {"start running again resets start", From::RunningInQueue, Op::Start, "ok", Where::Queue, Kind::Running, Stamp::Now,
     Stamp::None, kHalf, kNoResult},
    {"start task in slot", From::RunningInSlot, Op::Start, kNotFound, Where::Slot, Kind::Running, Stamp::Kept,
     Stamp::None, kHalf, kNoResult},
    {"start finished task", From::Completed, Op::Start, kNotFound, Where::History, Kind::Completed, Stamp::Kept,
     Stamp::Kept, 1, "r"},
    {"start unknown", From::Unknown, Op::Start, kNotFound, Where::Nowhere, Kind::Pending, Stamp::None, Stamp::None, 0,
     kNoResult},

    {"complete never started", From::PendingInQueue, Op::Complete, "task", Where::History, Kind::Completed, Stamp::None,
     Stamp::Now, 1, "done"},
    {"complete running in place", From::RunningInQueue, Op::Complete, "task", Where::History, Kind::Completed,
     Stamp::Kept, Stamp::Now, 1, "done"},
    {"complete task in slot", From::RunningInSlot, Op::Complete, "none", Where::Slot, Kind::Running, Stamp::Kept,
     Stamp::None, kHalf, kNoResult},
    {"complete cancelled task", From::Cancelled, Op::Complete, "none", Where::History, Kind::Cancelled, Stamp::Kept,
     Stamp::Kept, kHalf, kNoResult},

    {"fail running in place keeps progress", From::RunningInQueue, Op::Fail, "task", Where::History, Kind::Failed,
     Stamp::Kept, Stamp::Now, kHalf, kNoResult},
    {"fail paused task in slot", From::PausedInSlot, Op::Fail, "none", Where::Slot, Kind::Paused, Stamp::Kept,
     Stamp::None, kHalf, kNoResult},

    {"take pending", From::PendingInQueue, Op::Take, "task", Where::Slot, Kind::Running, Stamp::Now, Stamp::None, kHalf,
     kNoResult},
    {"take running in place", From::RunningInQueue, Op::Take, "task", Where::Slot, Kind::Running, Stamp::Now,
     Stamp::None, kHalf, kNoResult},
    {"take finished task", From::Failed, Op::Take, "none", Where::History, Kind::Failed, Stamp::Kept, Stamp::Kept,
     kHalf, kNoResult},

    {"complete current running", From::RunningInSlot, Op::CompleteCurrent, "task", Where::History, Kind::Completed,
     Stamp::Kept, Stamp::Now, 1, "done"},
    {"complete current paused", From::PausedInSlot, Op::CompleteCurrent, "task", Where::History, Kind::Completed,
     Stamp::Kept, Stamp::Now, 1, "done"},
    {"complete current with another id", From::RunningInSlot, Op::CompleteCurrentOtherId, "none", Where::Slot,
     Kind::Running, Stamp::Kept, Stamp::None, kHalf, kNoResult},
    {"complete current with empty slot", From::PendingInQueue, Op::CompleteCurrent, "none", Where::Queue, Kind::Pending,
     Stamp::None, Stamp::None, kHalf, kNoResult},

    {"pause running in slot", From::RunningInSlot, Op::Pause, "ok", Where::Slot, Kind::Paused, Stamp::Kept, Stamp::None,
     kHalf, kNoResult},
    {"pause paused", From::PausedInSlot, Op::Pause, "无效的状态转换: 任务状态 Paused 不能暂停", Where::Slot,
     Kind::Paused, Stamp::Kept, Stamp::None, kHalf, kNoResult},
    {"pause task running in place", From::RunningInQueue, Op::Pause, "ok", Where::Queue, Kind::Paused, Stamp::Kept,
     Stamp::None, kHalf, kNoResult},
    {"pause pending in queue", From::PendingInQueue, Op::Pause, "无效的状态转换: 任务状态 Pending 不能暂停",
     Where::Queue, Kind::Pending, Stamp::None, Stamp::None, kHalf, kNoResult},
    {"pause unknown", From::Unknown, Op::Pause, kNotFound, Where::Nowhere, Kind::Pending, Stamp::None, Stamp::None, 0,
     kNoResult},

    {"resume paused keeps start", From::PausedInSlot, Op::Resume, "ok", Where::Slot, Kind::Running, Stamp::Kept,
     Stamp::None, kHalf, kNoResult},
    {"resume running", From::RunningInSlot, Op::Resume, "无效的状态转换: 任务状态 Running 不能继续", Where::Slot,
     Kind::Running, Stamp::Kept, Stamp::None, kHalf, kNoResult},
    {"resume pending in queue", From::PendingInQueue, Op::Resume, "无效的状态转换: 任务状态 Pending 不能继续",
     Where::Queue, Kind::Pending, Stamp::None, Stamp::None, kHalf, kNoResult},

    {"cancel pending", From::PendingInQueue, Op::Cancel, "ok", Where::History, Kind::Cancelled, Stamp::None, Stamp::Now,
     kHalf, kNoResult},
    {"cancel running in place", From::RunningInQueue, Op::Cancel, "ok", Where::History, Kind::Cancelled, Stamp::Kept,
     Stamp::Now, kHalf, kNoResult},
    {"cancel running in slot", From::RunningInSlot, Op::Cancel, "ok", Where::History, Kind::Cancelled, Stamp::Kept,
     Stamp::Now, kHalf, kNoResult},
    {"cancel paused in slot", From::PausedInSlot, Op::Cancel, "ok", Where::History, Kind::Cancelled, Stamp::Kept,
     Stamp::Now, kHalf, kNoResult},
    {"cancel task only in history", From::Completed, Op::Cancel, kNotFound, Where::History, Kind::Completed,
     Stamp::Kept, Stamp::Kept, 1, "r"},
    {"cancel failed task", From::Failed, Op::Cancel, kNotFound, Where::History, Kind::Failed, Stamp::Kept, Stamp::Kept,
     kHalf, kNoResult},
    {"cancel unknown", From::Unknown, Op::Cancel, kNotFound, Where::Nowhere, Kind::Pending, Stamp::None, Stamp::None, 0,
     kNoResult},

    // Its work was done before the cancel could stop it.
    {"complete cancelled after all", From::Cancelled, Op::CompleteCancelled, "task", Where::History, Kind::Completed,
     Stamp::Kept, Stamp::Now, 1, "done"},
    {"complete cancelled: a completed task", From::Completed, Op::CompleteCancelled, "none", Where::History,
     Kind::Completed, Stamp::Kept, Stamp::Kept, 1, "r"},
    {"complete cancelled: a failed task", From::Failed, Op::CompleteCancelled, "none", Where::History, Kind::Failed,
     Stamp::Kept, Stamp::Kept, kHalf, kNoResult},
    {"complete cancelled: a running task", From::RunningInQueue, Op::CompleteCancelled, "none", Where::Queue,
     Kind::Running, Stamp::Kept, Stamp::None, kHalf, kNoResult},
    {"complete cancelled: unknown", From::Unknown, Op::CompleteCancelled, "none", Where::Nowhere, Kind::Pending,
     Stamp::None, Stamp::None, 0, kNoResult},
};
// clang-format on

// Builds the queue: a bystander task waits in front of the subject.
std::string arrange(TaskQueue& q, From from) {
  // No task is added here, so the operation meets an id that the queue does not know.
  if (from == From::Unknown) return "task_unknown";
  std::string id = q.add_task(transcription("subject"));
  // Progress is recorded while the task is still pending, so the later steps start from one half;
  // only completing raises it to 1.
  q.update_task_progress(id, kHalf);
  switch (from) {
    case From::PendingInQueue: break;
    // Starting leaves the task in the queue, whereas taking it, as in the next case, moves it to
    // the slot.
    case From::RunningInQueue: EXPECT_TRUE(q.start_task(id).ok()); break;
    case From::RunningInSlot: EXPECT_TRUE(q.take_task_into_current(id)); break;
    case From::PausedInSlot:
      EXPECT_TRUE(q.take_task_into_current(id));
      EXPECT_TRUE(q.pause_task_by_id(id).ok());
      break;
    case From::Completed:
      // Completing would work without a start, but then started_at would be empty and Kept would
      // have no real stamp to compare. The failed and cancelled set-ups start first for the same
      // reason.
      EXPECT_TRUE(q.start_task(id).ok());
      EXPECT_TRUE(q.complete_task(id, "r"));
      break;
    case From::Failed:
      EXPECT_TRUE(q.start_task(id).ok());
      EXPECT_TRUE(q.fail_task(id, "boom"));
      break;
    case From::Cancelled:
      EXPECT_TRUE(q.start_task(id).ok());
      EXPECT_TRUE(q.cancel_task_by_id(id).ok());
      break;
    // Already answered at the top; listed so that the switch names every value.
    case From::Unknown: break;
  }
  return id;
}

// The error is read only when the status is not ok. The text is compared whole, so a changed
// message fails the row.
std::string answer_of(const TaskQueueStatus& s) { return s ? "ok" : s.error().text(); }
std::string answer_of(const std::optional<Task>& t) { return t ? "task" : "none"; }

std::string run(TaskQueue& q, Op op, const std::string& id, const std::string& bystander) {
  switch (op) {
    case Op::Start: return answer_of(q.start_task(id));
    case Op::Complete: return answer_of(q.complete_task(id, "done"));
    // Differs from the "boom" used during set-up, so the two failures can be told apart.
    case Op::Fail: return answer_of(q.fail_task(id, "网络错误"));
    case Op::Take: return answer_of(q.take_task_into_current(id));
    case Op::CompleteCurrent: return answer_of(q.complete_current_task(id, "done"));
    // The slot holds the subject while the bystander's id is given, so the call has to refuse and
    // leave both tasks alone.
    case Op::CompleteCurrentOtherId: return answer_of(q.complete_current_task(bystander, "done"));
    case Op::Pause: return answer_of(q.pause_task_by_id(id));
    case Op::Resume: return answer_of(q.resume_task_by_id(id));
    case Op::Cancel: return answer_of(q.cancel_task_by_id(id));
    case Op::CompleteCancelled: return answer_of(q.complete_cancelled_task(id, "done"));
  }
  return "";
}

// Every place the id is found, each container searched whole.
std::vector<Where> places(const TaskQueue& q, const std::string& id) {
  // Returns a list and not a single place, so that a task found twice, or left behind after a
  // move, fails the comparison.
  std::vector<Where> out;
  auto current = q.peek_current_task();
  if (current && current->id == id) out.push_back(Where::Slot);
  auto pending = q.list_pending();
  // list_pending puts the task in the slot first when there is one. Starting at 1 then keeps it
  // from being reported as both Slot and Queue.
  for (std::size_t i = current ? 1 : 0; i < pending.size(); ++i)
    if (pending[i].id == id) out.push_back(Where::Queue);
  for (const auto& t : q.list_history())
    if (t.id == id) out.push_back(Where::History);
  return out;
}

// Gives an empty stamp a text of its own, so that set and unset stamps can be compared and printed
// alike.
std::string text(const std::optional<SystemTime>& t) { return t ? rfc3339_utc(*t) : "none"; }

// Compares the stamps as text. Kept also holds if the stamp was empty before and still is, while
// None insists that it is empty now.
void expect_stamp(const char* what, Stamp expected, const std::optional<SystemTime>& before_time,
                  const std::optional<SystemTime>& after_time) {
  std::string before = text(before_time), after = text(after_time);
  switch (expected) {
    case Stamp::None: EXPECT_EQ(after, "none") << what; break;
    case Stamp::Kept: EXPECT_EQ(after, before) << what; break;
    case Stamp::Now:
      EXPECT_NE(after, "none") << what;
      // Catches a stamp that was set earlier and not renewed, as when a running task is started
      // again. This relies on the clock having moved far enough between the two calls to change
      // the text.
      EXPECT_NE(after, before) << what;
      break;
  }
}

// Replaces the first {id}, whose length is the 4 passed to replace; answers without it, such as
// "ok", come back unchanged.
std::string with_id(std::string text, const std::string& id) {
  auto at = text.find("{id}");
  if (at != std::string::npos) text.replace(at, 4, id);
  return text;
}

TEST(TaskQueueTransitions, EachPlaceStatusAndOperation) {
  SteppingClock clock(kStart);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new queue for each row, so no row depends on the tasks left by the one before.
    TaskQueue q;
    // Added before the subject, so that an operation which takes the front task instead of the one
    // named shows up.
    std::string bystander = q.add_task(transcription("bystander"));
    std::string id = arrange(q, c.from);
    // Must be read before run, as the Kept and Now stamps are measured against it. For an unknown
    // id it is empty, but those rows all end in Nowhere and leave the loop before it is used.
    auto before = q.find_task(id);

    EXPECT_EQ(run(q, c.op, id, bystander), with_id(c.answer, id));

    auto where = places(q, id);
    if (c.where == Where::Nowhere) {
      EXPECT_TRUE(where.empty());
      continue;
    }
    // Asks for exactly one place. A failed ASSERT leaves the whole test, so the rows after a
    // failing one do not run.
    ASSERT_EQ(where, std::vector<Where>{c.where});
    auto after = q.find_task(id);
    ASSERT_TRUE(after && before);
    EXPECT_EQ(after->status.kind, c.status);
    expect_stamp("started_at", c.started, before->started_at, after->started_at);
    expect_stamp("completed_at", c.completed, before->completed_at, after->completed_at);
    // An exact comparison is enough here, because 0, 0.5 and 1 have exact float values.
    EXPECT_EQ(after->progress, c.progress);
    EXPECT_EQ(after->result, c.result);
    EXPECT_EQ(after->created_at, before->created_at);

    // The bystander waits untouched at the front of the queue.
    auto pending = q.list_pending();
    // Skips the task in the slot. After "take pending" the listing is subject, bystander, so the
    // queue begins at index 1; after "start pending" the slot is empty and it begins at 0.
    std::size_t first = q.peek_current_task() ? 1 : 0;
    ASSERT_GT(pending.size(), first);
    EXPECT_EQ(pending[first].id, bystander);
    EXPECT_EQ(pending[first].status, TaskStatus::pending());
  }
}

TEST(TaskQueueTransitions, AnswersAreCopiesOfTheTaskAfterTheChange) {
  SteppingClock clock(kStart);
  TaskQueue q;
  std::string a = q.add_task(transcription("a"));
  // The task was never started; failing it straight from pending is allowed.
  auto failed = q.fail_task(a, "网络错误");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, TaskStatus::failed("网络错误"));
  // Changes only the returned object. The history must still show the old id, which proves that
  // the answer is not a view into the queue.
  failed->id = "changed";
  EXPECT_EQ(q.list_history().front().id, a);

  std::string b = q.add_task(transcription("b"));
  auto taken = q.take_task_into_current(b);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->status, TaskStatus::running());
  auto done = q.complete_current_task(b, "解析完成");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->result, "解析完成");
  EXPECT_FALSE(q.peek_current_task());
  // The task finished last stands at the front, ahead of the failed one.
  EXPECT_EQ(q.list_history().front().id, b);
}

TEST(TaskQueueTransitions, TakeIntoTakenSlotLeavesTheTaskWhereItWas) {
  SteppingClock clock(kStart);
  TaskQueue q;
  std::string a = q.add_task(transcription("a"));
  std::string b = q.add_task(transcription("b"));
  std::string c = q.add_task(transcription("c"));
  ASSERT_TRUE(q.take_task_into_current(a));

  // The slot already holds a, so the call is refused. The checks below make sure that c was not
  // removed, marked as running or stamped before the refusal.
  EXPECT_FALSE(q.take_task_into_current(c));

  auto pending = q.list_pending();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[0].id, a);
  EXPECT_EQ(pending[1].id, b);
  EXPECT_EQ(pending[2].id, c);
  EXPECT_EQ(pending[2].status, TaskStatus::pending());
  EXPECT_FALSE(pending[2].started_at);
  EXPECT_TRUE(q.start_task(c).ok());  // still reachable where it waits
}

TEST(TaskQueueTransitions, TakingFromTheMiddleKeepsTheOthersInOrder) {
  SteppingClock clock(kStart);
  TaskQueue q;
  std::vector<std::string> ids;
  for (const char* name : {"a", "b", "c", "d"}) ids.push_back(q.add_task(transcription(name)));
  // Puts a running task at the back, to show that taking another one neither moves it nor changes
  // its status.
  ASSERT_TRUE(q.start_task(ids[3]).ok());

  ASSERT_TRUE(q.take_task_into_current(ids[2]));

  auto pending = q.list_pending();
  std::vector<std::string> order;
  for (const auto& t : pending) order.push_back(t.id);
  // Taking c out of a, b, c, d puts it first in the listing as the slot's task, and the other
  // three close up in their old order.
  EXPECT_EQ(order, (std::vector<std::string>{ids[2], ids[0], ids[1], ids[3]}));
  EXPECT_EQ(pending[3].status, TaskStatus::running());

  // The task in the slot is out of reach of the in-place operations; its progress is recorded.
  EXPECT_EQ(q.start_task(ids[2]).error().text(), "任务不存在: " + ids[2]);
  // The answer is the status the task has at the update, and this call reaches the slot as well as
  // the queue.
  EXPECT_EQ(q.update_task_progress(ids[2], 0.7f), TaskStatus::Kind::Running);
  EXPECT_FALSE(q.complete_task(ids[2], "x"));
  EXPECT_FALSE(q.fail_task(ids[2], "x"));
  auto current = q.peek_current_task();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->progress, 0.7f);
  EXPECT_EQ(current->status, TaskStatus::running());
}

TEST(TaskQueueTransitions, ProgressLeavesAPausedTaskPaused) {
  TaskQueue q;
  std::string in_slot = q.add_task(TaskType::LinkParsing{{"x"}});
  // Taken before the second task is added, so one task is in the slot and the other runs in place,
  // and the loop checks both with the same steps.
  ASSERT_TRUE(q.take_task_into_current(in_slot));
  std::string in_place = q.add_task(transcription("a"));
  ASSERT_TRUE(q.start_task(in_place).ok());
  for (const std::string& id : {in_slot, in_place}) {
    SCOPED_TRACE(id == in_slot ? "slot" : "in place");
    ASSERT_TRUE(q.pause_task_by_id(id).ok());
    // Progress may still arrive after a pause. It is stored, yet the answer stays Paused and the
    // task does not resume by itself.
    EXPECT_EQ(q.update_task_progress(id, 0.4f), TaskStatus::Kind::Paused);
    auto task = q.find_task(id);
    EXPECT_EQ(task->status, TaskStatus::paused());
    EXPECT_EQ(task->progress, 0.4f);
    ASSERT_TRUE(q.resume_task_by_id(id).ok());
    EXPECT_EQ(q.update_task_progress(id, 0.5f), TaskStatus::Kind::Running);
  }
  // An id that the queue does not hold gives an empty answer instead of a status.
  EXPECT_EQ(q.update_task_progress("task_other", 0.2f), std::nullopt);
  // One of the two is in the slot and the other in the queue, and both count.
  EXPECT_EQ(q.queue_stats().running, 2u);
}

TEST(TaskQueueTransitions, HistoryKeepsTheNewestHundred) {
  SteppingClock clock(kStart);
  TaskQueue q;
  std::vector<std::string> ids;
  // One task more than the history keeps, so that exactly one has to drop out.
  for (int i = 0; i < 101; ++i) {
    ids.push_back(q.add_task(TaskType::AiAnalysis{"text", std::to_string(i)}));
    // Each task is finished before the next is added, so the order of finishing is the order of
    // the ids.
    ASSERT_TRUE(q.complete_task(ids.back(), std::nullopt));
  }
  auto history = q.list_history();
  ASSERT_EQ(history.size(), 100u);
  EXPECT_EQ(history.front().id, ids[100]);
  // With 101 finished tasks, ids[0] is the oldest and is gone, which leaves ids[1] as the last
  // entry. The lookup below confirms that the dropped task cannot be found elsewhere either.
  EXPECT_EQ(history.back().id, ids[1]);
  EXPECT_FALSE(q.find_task(ids[0]));
}

TEST(TaskQueueTransitions, ProgressIsClampedAndNaNKept) {
  struct Row {
    float given;
    float stored;
  };
  TaskQueue q;
  std::string id = q.add_task(transcription("a"));
  // Covers a value below the range, one above it, one inside it and both ends. The negative zero
  // passes with either sign stored, because the two zeros compare equal.
  for (Row row : {Row{-0.5f, 0.0f}, Row{1.5f, 1.0f}, Row{0.3f, 0.3f}, Row{-0.0f, 0.0f}, Row{1.0f, 1.0f}}) {
    q.update_task_progress(id, row.given);
    EXPECT_EQ(q.find_task(id)->progress, row.stored) << row.given;
  }
  q.update_task_progress(id, std::nanf(""));
  // NaN is unequal even to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(q.find_task(id)->progress));

  q.update_task_progress("task_other", 0.2f);  // ignored without a trace
  EXPECT_EQ(q.list_all().size(), 1u);
}

TEST(TaskQueueTransitions, ClearingPendingLeavesSlotAndHistory) {
  SteppingClock clock(kStart);
  TaskQueue q;
  // The set-up puts one task in the slot, one in history, one waiting and one running in place.
  // Only the last two belong to what clear_pending removes.
  std::string current = q.add_task(TaskType::LinkParsing{{"x"}});
  ASSERT_TRUE(q.take_task_into_current(current));
  std::string done = q.add_task(transcription("done"));
  ASSERT_TRUE(q.complete_task(done, "ok"));
  std::string waiting = q.add_task(transcription("waiting"));
  std::string working = q.add_task(transcription("working"));
  ASSERT_TRUE(q.start_task(working).ok());

  q.clear_pending();

  EXPECT_EQ(q.peek_current_task()->id, current);
  EXPECT_EQ(q.list_history().size(), 1u);
  EXPECT_EQ(q.start_task(waiting).error().text(), "任务不存在: " + waiting);
  // A worker may still report on a task that was cleared while running. The report gets an empty
  // answer and adds nothing to history, as the count of two below shows.
  EXPECT_FALSE(q.complete_task(working, "late"));
  EXPECT_FALSE(q.fail_task(working, "late"));
  EXPECT_EQ(q.list_all().size(), 2u);

  q.clear_history();
  // Clearing history removes the finished task and leaves the one in the slot.
  EXPECT_EQ(q.list_all().size(), 1u);
  EXPECT_EQ(q.peek_current_task()->id, current);
}

TEST(TaskQueueTransitions, StatsCountPausedAsRunningAndTotalEveryTask) {
  SteppingClock clock(kStart);
  TaskQueue q;
  std::string slot = q.add_task(TaskType::LinkParsing{{}});
  ASSERT_TRUE(q.take_task_into_current(slot));
  ASSERT_TRUE(q.pause_task_by_id(slot).ok());
  q.add_task(transcription("pending"));
  std::string running = q.add_task(transcription("running"));
  ASSERT_TRUE(q.start_task(running).ok());
  ASSERT_TRUE(q.complete_task(q.add_task(transcription("c")), std::nullopt));
  ASSERT_TRUE(q.fail_task(q.add_task(transcription("f")), "x"));
  ASSERT_TRUE(q.cancel_task_by_id(q.add_task(transcription("x"))).ok());

  QueueStats stats = q.queue_stats();
  // The fields are pending, running, completed, failed, cancelled and total. The paused task in
  // the slot and the running one in the queue make the 2, and 1 + 2 + 1 + 1 + 1 gives 6.
  EXPECT_EQ(stats, (QueueStats{1, 2, 1, 1, 1, 6}));
  EXPECT_EQ(stats.total, q.list_all().size());

  // A cancelled task completed after all counts as completed.
  std::string late = q.add_task(transcription("late"));
  ASSERT_TRUE(q.cancel_task_by_id(late).ok());
  ASSERT_TRUE(q.complete_cancelled_task(late, "done"));
  // The late task first counted as cancelled, then moved over: completed goes from 1 to 2,
  // cancelled is back at 1, and the total rises by one task only.
  EXPECT_EQ(q.queue_stats(), (QueueStats{1, 2, 2, 1, 1, 7}));
}

TEST(TaskQueueTransitions, ListingsFollowSlotThenQueueThenNewestHistory) {
  SteppingClock clock(kStart);
  TaskQueue q;
  std::string first = q.add_task(transcription("first"));
  std::string second = q.add_task(transcription("second"));
  // Added third but listed first below, because the slot comes ahead of the queue whatever the
  // order of adding.
  std::string slot = q.add_task(TaskType::LinkParsing{{"x"}});
  ASSERT_TRUE(q.take_task_into_current(slot));
  std::string old_done = q.add_task(transcription("old"));
  ASSERT_TRUE(q.complete_task(old_done, std::nullopt));
  std::string new_done = q.add_task(transcription("new"));
  ASSERT_TRUE(q.cancel_task_by_id(new_done).ok());

  std::vector<std::string> order;
  for (const auto& t : q.list_all()) order.push_back(t.id);
  // After the slot come the waiting tasks, oldest first, then the finished ones, newest first. The
  // cancelled task therefore precedes the one completed before it.
  EXPECT_EQ(order, (std::vector<std::string>{slot, first, second, new_done, old_done}));
  EXPECT_EQ(q.find_task_status(old_done), TaskStatus::completed());
  EXPECT_EQ(q.find_task_status(slot), TaskStatus::running());
  EXPECT_FALSE(q.find_task_status("task_0"));
}

}  // namespace
}  // namespace pelmora::data
