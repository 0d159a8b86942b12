/*
 * Serves the page commands that turn local videos into transcripts, one video or a list at a time.
 * Each command owns one JobLane, and each video gets its own TranscriptionReporter, which turns
 * the pipeline's steps into a queue task and page events through that lane. The lane's cancel flag
 * goes down into the pipeline, and the commands ask the lane afterwards whether to answer with a
 * result or as cancelled.
 */
#include "commands/video_transcription.hpp"

#include "commands/asr.hpp"
#include "commands/job_lane.hpp"
#include "core/transcription/batch_transcription.hpp"
#include "core/transcription/video_transcription.hpp"
#include "ipc/event_names.hpp"
#include "ipc/records/media_records.hpp"

namespace pelmora::commands {
namespace {

namespace media = core::media;
namespace transcription = core::transcription;
using transcription::TranscriptionStage;

// Turns one pipeline's steps into its queue task and the page's events, through
// the job's lane. Reports during recognition come while the engine reads the
// service's reply; they only reach the page and are never held.
class TranscriptionReporter {
 public:
  // Keeps references only, so the lane and the path must outlive the reporter; transcribe_for_page
  // holds it on its stack for one run.
  TranscriptionReporter(JobLane& lane, const std::string& video_path) : lane_(lane), video_path_(video_path) {}

  // Begun has to be the first step, because it sets the task id that the later stages hand to the
  // lane. It returns at once and sends no page event.
  void operator()(const transcription::TranscriptionStep& step) {
    switch (step.stage) {
      case TranscriptionStage::Begun:
        task_id_ = lane_.begin_task(data::TaskType::VideoTranscription{video_path_, step.text});
        return;
      case TranscriptionStage::Progress:
        if (step.task_progress) lane_.progress(task_id_, *step.task_progress);
        break;
      case TranscriptionStage::Completed:
        // When the lane does not accept the completion, the step ends here and the page gets no
        // completed report.
        if (!lane_.complete(task_id_, step.text)) return;
        break;
      case TranscriptionStage::Failed: (void)lane_.fail(task_id_, step.text); break;
    }
    if (step.report) lane_.emit(ipc::kVideoProcessProgressEvent, [&] { return ipc::to_json(*step.report); });
    // Holding comes after the event, so the page already has the stage's report while the job is
    // paused.
    if (step.task_progress) lane_.hold();  // between the pipeline's stages
  }

 private:
  JobLane& lane_;
  const std::string& video_path_;
  std::string task_id_;
};

// std::ref keeps one reporter however often the pipeline copies its callback, so the task id set
// at Begun is there for later steps. The callback must not be used after this returns. A null turn
// means a single video; the batch passes its own.
Result<transcription::VideoTranscriptResult> transcribe_for_page(JobLane& lane, const std::string& video_path,
                                                         const std::string& video_id,
                                                         transcription::ExtractionTurn* turn = nullptr) {
  TranscriptionReporter reporter(lane, video_path);
  return transcription::transcribe_video_file(video_path, video_id, user_asr_config, std::ref(reporter), lane.cancel_flag(),
                                      turn);
}

ipc::Answer transcribe_video(const ipc::Call& call) {
  PELMORA_TRY(std::string video_path, call.args.path("videoPath"));
  PELMORA_TRY(std::string video_id, call.args.text("videoId"));
  JobLane lane;
  auto result = transcribe_for_page(lane, video_path, video_id);
  // Asked before the result is looked at, so a cancelled run gets the cancelled answer whether the
  // pipeline returned an error or a transcript.
  if (lane.cancelled()) return JobLane::cancelled_answer();
  if (!result) return err(std::move(result).error());
  return ipc::to_json(*result);
}

ipc::Answer transcribe_videos_batch(const ipc::Call& call) {
  PELMORA_TRY(std::vector<media::VideoInfo> videos, call.args.required<std::vector<media::VideoInfo>>("videos"));
  PELMORA_TRY(std::uint64_t max_concurrent, call.args.u64("maxConcurrent"));
  // One job for the whole batch: cancelling or pausing any video's task acts on all.
  JobLane lane;
  // Each call makes a new reporter and so a separate task, while the lane is shared by reference.
  auto run = [&lane](const media::VideoInfo& video, transcription::ExtractionTurn& turn) {
    return transcribe_for_page(lane, video.path, video.id, &turn);
  };
  // Steps of the batch as a whole go out under the same event name as the reports of single
  // videos, but touch no task.
  auto report = [&lane](const transcription::VideoProcessProgress& step) {
    lane.emit(ipc::kVideoProcessProgressEvent, [&] { return ipc::to_json(step); });
  };
  PELMORA_TRY(transcription::BatchTranscriptResult result,
              transcription::transcribe_batch(videos, max_concurrent, run, report, lane.cancel_flag()));
  // The videos finished before the cancel keep their tasks' transcripts.
  if (lane.cancelled()) return JobLane::cancelled_answer();
  return ipc::to_json(result);
}

}  // namespace

void register_video_transcription_commands(ipc::Dispatcher& d) {
  d.add("transcribe_video", ipc::CommandKind::Network, transcribe_video);
  d.add("transcribe_videos_batch", ipc::CommandKind::Network, transcribe_videos_batch);
}

}  // namespace pelmora::commands
