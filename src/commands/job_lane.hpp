#pragma once
// The one way a long job that is a queue task meets the rest of the system: it
// records the job's tasks, tells the page through one emit path that never
// throws, and registers the job so that the task commands can cancel or pause
// its work. The work itself (in core) only sees a progress callback and the
// cancel flag; pausing holds it inside that callback at its step boundaries.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/job_registry.hpp"
#include "data/task_queue_model.hpp"
#include "ipc/dispatcher.hpp"
#include "ipc/events.hpp"

namespace pelmora::commands {

// The emit path of every long job: the page hears `name` with the payload that
// `make()` builds; a failure of either is ignored, so the work goes on.
template <class MakePayload>
void emit_page_event(std::string_view name, MakePayload&& make) noexcept {
  try {
    ipc::emit_event(name, make());
  } catch (...) {
    // The work goes on whether or not the page heard it.
  }
}

class JobLane {
 public:
  JobLane();
  // The job ends: the task commands no longer reach it.
  ~JobLane();
  JobLane(const JobLane&) = delete;
  JobLane& operator=(const JobLane&) = delete;

  const CancelFlag& cancel_flag() const { return job_->cancel_flag(); }
  bool cancelled() const { return job_->cancelled(); }

  enum class Start { InPlace, IntoCurrentSlot };
  // Adds the task and starts it; a task of a paused job starts paused. Answers its id.
  std::string begin_task(data::TaskType type, Start start = Start::InPlace);
  // Records the progress and sends "task-progress" with the task's own status,
  // so a paused task is still shown paused. Nothing once the task has left the queue.
  void progress(const std::string& task_id, float progress) const;
  // A step boundary of the work: waits while the job is paused; false once cancelled.
  bool hold() const { return job_->hold(); }

  // The task's end, unless the job was cancelled: then the task ends cancelled,
  // no event is sent and the answer is false.
  bool complete(const std::string& task_id, const std::optional<std::string>& result);
  // A task started into the current slot: `recorded` in the queue, `announced` to the page.
  bool complete_current(const std::string& task_id, const std::string& recorded, const std::string& announced);
  bool fail(const std::string& task_id, const std::string& error);
  // The task's end when its work is done whatever came meanwhile (a download whose
  // file is in place): completed, and announced, even after a cancel.
  void complete_done(const std::string& task_id, const std::optional<std::string>& result);

  // The answer of a command whose job was cancelled.
  static ipc::Answer cancelled_answer() { return err(std::string(kCancelledText)); }

  template <class MakePayload>
  void emit(std::string_view name, MakePayload&& make) const noexcept {
    emit_page_event(name, std::forward<MakePayload>(make));
  }

 private:
  JobRegistry& registry_;
  std::shared_ptr<JobControl> job_;
};

}  // namespace pelmora::commands
