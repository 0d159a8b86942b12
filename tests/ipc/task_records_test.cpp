/*
 * Checks what the page sees of a task: its record, the texts for its type and status, its id and
 * the payloads of its events. Tasks are built with fixed times so that whole JSON texts can be
 * compared. The id test replaces the clock and puts a default one back, since ids are drawn from
 * the time and from a count shared within the process. Records and events differ in key order and
 * in how they write progress, and the expected texts pin both.
 */
#include "ipc/records/task_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "data/task_queue_records.hpp"
#include "ipc/events.hpp"
#include "ipc/task_events.hpp"
#include "support/recording_event_sink.hpp"
#include "support/stepping_clock.hpp"

namespace pelmora::data {
namespace {

using namespace std::chrono;

// The cast converts to the tick of SystemTime, which need not be a nanosecond. Digits finer than
// that tick would be cut off, and the rows with nanosecond fractions depend on them.
SystemTime at(std::int64_t seconds, std::int64_t nanos) {
  return SystemTime{} + duration_cast<SystemTime::duration>(std::chrono::seconds(seconds) + nanoseconds(nanos));
}

// 2025-03-01T08:15:30Z
constexpr std::int64_t kSecond = 1740816930;

// A task with fixed id and creation time and with no start, end or result. Any error text comes
// from the status, as there is no separate member for it here.
Task sample(TaskStatus status, float progress) {
  return Task{"task_17979cfe362a0000",
              TaskType::VideoDownload{"https://v.zaliqo.com/x", "/out", "片头"},
              status,
              progress,
              at(kSecond, 0),
              std::nullopt,
              std::nullopt,
              std::nullopt};
}

TEST(TaskRecords, SerialisedForm) {
  struct Row {
    const char* name;
    Task task;
    std::string json;
  };
  // Each time gets a fraction that needs a different number of digits: 500'000'000 ns is written
  // as .500, 123'456'000 as .123456 and 123'456'789 with all nine. A whole second has no fraction
  // at all.
  Task fractions = sample(TaskStatus::completed(), 1);
  fractions.created_at = at(kSecond, 500'000'000);
  fractions.started_at = at(kSecond, 123'456'000);
  fractions.completed_at = at(kSecond, 123'456'789);
  fractions.result = "完成";
  Task failed = sample(TaskStatus::failed("网络错误"), 0.1f);
  // A single nanosecond keeps its leading zeros: .000000001.
  failed.created_at = at(kSecond, 1);
  // JSON has no NaN or infinity, so both of these are written as null progress.
  Task not_a_number = sample(TaskStatus::paused(), std::nanf(""));
  Task infinite = sample(TaskStatus::running(), INFINITY);

  const Row rows[] = {
      {"fresh task", sample(TaskStatus::pending(), 0),
       R"({"id":"task_17979cfe362a0000","description":"下载视频: 片头","task_type":"video_download","status":"pending","progress":0.0,"created_at":"2025-03-01T08:15:30+00:00","started_at":null,"completed_at":null,"error":null,"result":null})"},
      {"fractions of 3, 6 and 9 digits", fractions,
       R"({"id":"task_17979cfe362a0000","description":"下载视频: 片头","task_type":"video_download","status":"completed","progress":1.0,"created_at":"2025-03-01T08:15:30.500+00:00","started_at":"2025-03-01T08:15:30.123456+00:00","completed_at":"2025-03-01T08:15:30.123456789+00:00","error":null,"result":"完成"})"},
      {"failed with 0.1", failed,
       R"({"id":"task_17979cfe362a0000","description":"下载视频: 片头","task_type":"video_download","status":"failed","progress":0.1,"created_at":"2025-03-01T08:15:30.000000001+00:00","started_at":null,"completed_at":null,"error":"网络错误","result":null})"},
      {"NaN progress", not_a_number,
       R"({"id":"task_17979cfe362a0000","description":"下载视频: 片头","task_type":"video_download","status":"paused","progress":null,"created_at":"2025-03-01T08:15:30+00:00","started_at":null,"completed_at":null,"error":null,"result":null})"},
      {"infinite progress", infinite,
       R"({"id":"task_17979cfe362a0000","description":"下载视频: 片头","task_type":"video_download","status":"running","progress":null,"created_at":"2025-03-01T08:15:30+00:00","started_at":null,"completed_at":null,"error":null,"result":null})"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(dump_json(ipc::to_json(task_to_info(row.task))), row.json) << row.name;
  }
  // A missing task is null, while an empty list is `[]`.
  EXPECT_EQ(dump_json(ipc::to_json(std::nullopt)), "null");
  EXPECT_EQ(dump_json(ipc::to_json(std::vector<TaskInfo>{})), "[]");
  EXPECT_EQ(dump_json(ipc::to_json(QueueStats{1, 2, 3, 4, 5, 15})),
            R"({"pending":1,"running":2,"completed":3,"failed":4,"cancelled":5,"total":15})");
}

// Some descriptions carry a detail of the task: the file name, the title or the number of links.
// Zero links still give a count, "0 个".
TEST(TaskRecords, DescriptionsAndTypeTexts) {
  struct Row {
    TaskType type;
    std::string description;
    std::string type_text;
  };
  const Row rows[] = {
      {TaskType::VideoTranscription{"/v/a.mp4", "a.mp4"}, "转写视频: a.mp4", "video_transcription"},
      {TaskType::LinkParsing{{}}, "解析链接: 0 个", "link_parsing"},
      {TaskType::LinkParsing{{"a", "b", "c"}}, "解析链接: 3 个", "link_parsing"},
      {TaskType::VideoDownload{"u", "/o", "片头"}, "下载视频: 片头", "video_download"},
      {TaskType::AiAnalysis{"text", "v1"}, "AI 分析", "ai_analysis"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(task_description(row.type), row.description);
    EXPECT_EQ(task_type_text(row.type), row.type_text);
  }
}

TEST(TaskRecords, StatusDebugFormEscapesTheMessage) {
  EXPECT_EQ(status_debug_text(TaskStatus::running()), "Running");
  EXPECT_EQ(status_debug_text(TaskStatus::cancelled()), "Cancelled");
  EXPECT_EQ(status_debug_text(TaskStatus::failed("say \"hi\"\\\n\x01")), R"(Failed("say \"hi\"\\\n\u{1}"))");
  // C1 controls (U+0085 here) are escaped too; other non-ASCII text stays as it is.
  EXPECT_EQ(status_debug_text(TaskStatus::failed("\xC2\x85"
                                                 "网络\x7f")),
            R"(Failed("\u{85}网络\u{7f}"))");
}

TEST(TaskIds, HexNanosecondsStrictlyIncreasingWithinOneTick) {
  // The number is written in lower-case hex without leading zeros, so 255 gives just `ff`.
  EXPECT_EQ(task_id_text(1'700'000'000'000'000'000ULL), "task_17979cfe362a0000");
  EXPECT_EQ(task_id_text(255), "task_ff");

  // A clock stuck on one tick far ahead of any earlier reading in this process.
  const std::uint64_t tick = 4'000'000'000'000'000'000ULL;
  Clock clock;
  // Returns the same moment on every reading, so the three tasks below can differ in id only
  // through the count.
  clock.now = [tick] { return SystemTime{} + duration_cast<SystemTime::duration>(nanoseconds(tick)); };
  install_clock(clock);
  Task first = new_task(TaskType::AiAnalysis{"", ""});
  Task second = new_task(TaskType::AiAnalysis{"", ""});
  Task third = new_task(TaskType::AiAnalysis{"", ""});
  // The installed clock outlives this test unless replaced. It is put back before the checks, so a
  // failure there cannot leave the stuck clock behind.
  install_clock(Clock{});

  // The first id equals the tick itself only because no earlier id in the process reached that
  // far. After that each id is one more than the last, as the time does not move.
  EXPECT_EQ(first.id, task_id_text(tick));
  EXPECT_EQ(second.id, task_id_text(tick + 1));
  EXPECT_EQ(third.id, task_id_text(tick + 2));
  EXPECT_EQ(first.status, TaskStatus::pending());
  EXPECT_EQ(first.progress, 0.0f);
  EXPECT_FALSE(first.started_at || first.completed_at || first.result);

  // A clock that steps back still never repeats an id.
  EXPECT_GT(next_task_id_count(SystemTime{}), tick + 2);
}

// Events list their keys alphabetically, unlike the records. Progress is widened to double before
// writing, so 0.1f shows its float error as 0.10000000149011612, while 0.5 is exact in binary and
// stays short. NaN again becomes null.
TEST(TaskEvents, PayloadsHaveSortedKeysAndWidenedProgress) {
  std::vector<std::string> seen = {
      dump_json(ipc::task_progress_payload("task_1", 0.1f, "running")),
      dump_json(ipc::task_progress_payload("task_1", 0.5f, "paused")),
      dump_json(ipc::task_progress_payload("task_1", std::nanf(""), "running")),
      dump_json(ipc::task_completed_payload("task_1", std::nullopt)),
      dump_json(ipc::task_completed_payload("task_1", "2/3 成功")),
      dump_json(ipc::task_failed_payload("task_2", "网络错误")),
  };
  EXPECT_EQ(seen, (std::vector<std::string>{
                      R"({"progress":0.10000000149011612,"status":"running","task_id":"task_1"})",
                      R"({"progress":0.5,"status":"paused","task_id":"task_1"})",
                      R"({"progress":null,"status":"running","task_id":"task_1"})",
                      R"({"result":null,"task_id":"task_1"})",
                      R"({"result":"2/3 成功","task_id":"task_1"})",
                      R"({"error":"网络错误","task_id":"task_2"})",
                  }));
}

}  // namespace
}  // namespace pelmora::data
