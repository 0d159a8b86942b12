#include "commands/video_transcription.hpp"

#include "commands/asr.hpp"
#include "core/media/batch_transcription.hpp"
#include "core/media/video_transcription.hpp"
#include "data/task_queue.hpp"
#include "ipc/records/media_records.hpp"
#include "ipc/task_events.hpp"
#include "ipc/video_events.hpp"

namespace pelmora::commands {
namespace {

namespace media = core::media;
using media::TranscriptionStage;

// Turns one pipeline's steps into its queue task and the page's events. Reports
// during recognition come from a worker thread; they only reach the page.
class TranscriptionReporter {
 public:
  TranscriptionReporter(ipc::AppHandle& app, const std::string& video_path) : app_(app), video_path_(video_path) {}

  void operator()(const media::TranscriptionStep& step) {
    auto& queue = data::task_queue();
    switch (step.stage) {
      case TranscriptionStage::Begun:
        task_id_ = queue.add_task(data::TaskType::VideoTranscription{video_path_, step.text});
        (void)queue.start_task(task_id_);
        return;
      case TranscriptionStage::Progress:
        if (step.task_progress) {
          queue.update_task_progress(task_id_, *step.task_progress);
          ipc::emit_task_progress(task_id_, *step.task_progress, "running");
        }
        break;
      case TranscriptionStage::Completed:
        queue.complete_task(task_id_, step.text);
        ipc::emit_task_completed(task_id_, step.text);
        break;
      case TranscriptionStage::Failed:
        queue.fail_task(task_id_, step.text);
        ipc::emit_task_failed(task_id_, step.text);
        break;
    }
    if (step.report) ipc::emit_video_process_progress(app_, *step.report);
  }

 private:
  ipc::AppHandle& app_;
  const std::string& video_path_;
  std::string task_id_;
};

Result<media::VideoTranscriptResult> transcribe_for_page(ipc::AppHandle& app, const std::string& video_path,
                                                         const std::string& video_id,
                                                         media::ExtractionTurn* turn = nullptr) {
  TranscriptionReporter reporter(app, video_path);
  return media::transcribe_video_file(video_path, video_id, user_asr_config, std::ref(reporter), turn);
}

ipc::Answer transcribe_video(const ipc::Call& call) {
  PELMORA_TRY(std::string video_path, call.args.path("videoPath"));
  PELMORA_TRY(std::string video_id, call.args.text("videoId"));
  PELMORA_TRY(media::VideoTranscriptResult result, transcribe_for_page(*call.app, video_path, video_id));
  return ipc::to_json(result);
}

ipc::Answer transcribe_videos_batch(const ipc::Call& call) {
  PELMORA_TRY(std::vector<media::VideoInfo> videos, call.args.required<std::vector<media::VideoInfo>>("videos"));
  PELMORA_TRY(std::uint64_t max_concurrent, call.args.u64("maxConcurrent"));
  ipc::AppHandle& app = *call.app;
  auto run = [&app](const media::VideoInfo& video, media::ExtractionTurn& turn) {
    return transcribe_for_page(app, video.path, video.id, &turn);
  };
  auto report = [&app](const media::VideoProcessProgress& step) { ipc::emit_video_process_progress(app, step); };
  CancelFlag never_cancelled;  // cancelling a task stops no work
  PELMORA_TRY(media::BatchTranscriptResult result,
              media::transcribe_batch(videos, max_concurrent, run, report, never_cancelled));
  return ipc::to_json(result);
}

}  // namespace

void register_video_transcription_commands(ipc::Dispatcher& d) {
  d.add("transcribe_video", ipc::CommandKind::Network, transcribe_video);
  d.add("transcribe_videos_batch", ipc::CommandKind::Network, transcribe_videos_batch);
}

}  // namespace pelmora::commands
