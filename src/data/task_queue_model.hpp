#pragma once
// One work item of the task queue: what it is about, where it stands, and when.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "utils/text/time.hpp"

namespace pelmora::data {

struct TaskType {
  struct VideoTranscription {
    std::string video_path;
    std::string video_name;
  };
  struct LinkParsing {
    std::vector<std::string> links;
  };
  struct VideoDownload {
    std::string url;
    std::string output_path;
    std::string video_name;
  };
  struct AiAnalysis {
    std::string content;
    std::string video_id;
  };
  using Variant = std::variant<VideoTranscription, LinkParsing, VideoDownload, AiAnalysis>;

  template <class V, class = std::enable_if_t<std::is_constructible_v<Variant, V&&> &&
                                              !std::is_same_v<std::decay_t<V>, TaskType>>>
  TaskType(V&& v) : value(std::forward<V>(v)) {}

  Variant value;
};

// "video_transcription", "link_parsing", "video_download", "ai_analysis".
std::string task_type_text(const TaskType& type);

struct TaskStatus {
  enum class Kind { Pending, Running, Paused, Completed, Failed, Cancelled };

  static TaskStatus pending() { return {Kind::Pending, {}}; }
  static TaskStatus running() { return {Kind::Running, {}}; }
  static TaskStatus paused() { return {Kind::Paused, {}}; }
  static TaskStatus completed() { return {Kind::Completed, {}}; }
  static TaskStatus failed(std::string message) { return {Kind::Failed, std::move(message)}; }
  static TaskStatus cancelled() { return {Kind::Cancelled, {}}; }

  Kind kind = Kind::Pending;
  std::string error;  // the message of a Failed status; empty otherwise

  bool operator==(const TaskStatus&) const = default;
};

// "pending", "running", "paused", "completed", "failed" (without the message), "cancelled".
std::string status_text(const TaskStatus& status);
// The form used in error messages: Running, Paused, ... and Failed("message") with escapes.
std::string status_debug_text(const TaskStatus& status);

struct Task {
  std::string id;
  TaskType task_type;
  TaskStatus status;
  float progress = 0;
  SystemTime created_at;
  std::optional<SystemTime> started_at;
  std::optional<SystemTime> completed_at;
  std::optional<std::string> result;
};

// A fresh pending task, id and creation time read from now().
Task new_task(TaskType type);

// Every field of a Task is a value, so a copy never shares anything with the queue.
inline Task clone_task(const Task& task) { return task; }

// "task_" + the count in lowercase hexadecimal, no leading zeros.
std::string task_id_text(std::uint64_t nanos_since_epoch);
// The nanosecond count for the next id: the clock's reading, but always above
// every count handed out before in this process, so ids never repeat.
std::uint64_t next_task_id_count(SystemTime now);

}  // namespace pelmora::data
