/*
 * Turns task types and statuses into fixed texts and makes fresh pending tasks. A new task's id is
 * the clock's nanosecond count, raised above the last count handed out and printed in hexadecimal.
 * That last count is the only state shared here; it is atomic, so several threads may make tasks
 * at once without a lock.
 */
#include "data/task_queue_model.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>

#include "utils/system/clock.hpp"
#include "utils/text/debug_text.hpp"

namespace pelmora::data {
namespace {

// Gathers the call operators of several lambdas in one object, so std::visit picks the one for the
// alternative held. An alternative without a matching lambda fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::atomic<std::uint64_t>& last_id_count() {
  static std::atomic<std::uint64_t> last{0};
  return last;
}

}  // namespace

std::string task_type_text(const TaskType& type) {
  return std::visit(Overloaded{
                        [](const TaskType::VideoTranscription&) { return "video_transcription"; },
                        [](const TaskType::LinkParsing&) { return "link_parsing"; },
                        [](const TaskType::VideoDownload&) { return "video_download"; },
                        [](const TaskType::AiAnalysis&) { return "ai_analysis"; },
                    },
                    type.value);
}

std::string status_text(const TaskStatus& status) {
  switch (status.kind) {
    case TaskStatus::Kind::Pending: return "pending";
    case TaskStatus::Kind::Running: return "running";
    case TaskStatus::Kind::Paused: return "paused";
    case TaskStatus::Kind::Completed: return "completed";
    case TaskStatus::Kind::Failed: return "failed";
    case TaskStatus::Kind::Cancelled: return "cancelled";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn about a status left out.
  return "pending";
}

std::string status_debug_text(const TaskStatus& status) {
  switch (status.kind) {
    case TaskStatus::Kind::Pending: return "Pending";
    case TaskStatus::Kind::Running: return "Running";
    case TaskStatus::Kind::Paused: return "Paused";
    case TaskStatus::Kind::Completed: return "Completed";
    case TaskStatus::Kind::Cancelled: return "Cancelled";
    case TaskStatus::Kind::Failed: return "Failed(" + debug_quoted(status.error) + ")";
  }
  return "Pending";
}

std::string task_id_text(std::uint64_t nanos_since_epoch) { return fmt::format("task_{:x}", nanos_since_epoch); }

std::uint64_t next_task_id_count(SystemTime now) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // A clock set before 1970 has no count of its own; such ids start from zero.
  std::uint64_t reading = nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0;
  auto& last = last_id_count();
  std::uint64_t previous = last.load(std::memory_order_relaxed);
  std::uint64_t next;
  do {
    // With 100 as the last count, a reading of 250 gives 250, while 100 or 90 gives 101. If
    // another thread stored a count first, the failed exchange reloads `previous` and the choice
    // is made again.
    next = reading > previous ? reading : previous + 1;
  } while (!last.compare_exchange_weak(previous, next, std::memory_order_relaxed));
  return next;
}

Task new_task(TaskType type) {
  std::string id = task_id_text(next_task_id_count(now()));
  // The clock is read a second time here, so the creation time need not equal the count in the id.
  return Task{std::move(id), std::move(type), TaskStatus::pending(), 0.0f,
              now(),         std::nullopt,    std::nullopt,          std::nullopt};
}

}  // namespace pelmora::data
