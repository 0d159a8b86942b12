#include "commands/content_extraction.hpp"

#include "commands/job_lane.hpp"
#include "core/transcription/content_extraction.hpp"

namespace pelmora::commands {
namespace {

ipc::Answer extract_content(const ipc::Call& call) {
  PELMORA_TRY(std::string url, call.args.text("url"));
  PELMORA_TRY(std::string filename, call.args.text("filename"));
  // A queue task of its own, so that the task page can cancel or pause it.
  JobLane lane;
  const std::string task_id = lane.begin_task(data::TaskType::VideoTranscription{url, filename});
  auto report = [&](float done) {
    lane.progress(task_id, done);
    lane.hold();  // between the stages
  };
  auto transcript = core::transcription::extract_zaliqo_content(url, filename, report, lane.cancel_flag());
  const bool recorded = transcript ? lane.complete(task_id, *transcript) : lane.fail(task_id, transcript.error());
  if (!recorded) return JobLane::cancelled_answer();
  if (!transcript) return err(std::move(transcript).error());
  return Json(std::move(*transcript));
}

}  // namespace

void register_content_extraction_commands(ipc::Dispatcher& d) {
  d.add("extract_zaliqo_content", ipc::CommandKind::Network, extract_content);
}

}  // namespace pelmora::commands
