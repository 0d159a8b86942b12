#include "commands/video_download.hpp"

#include <optional>

#include "core/media/video_download.hpp"
#include "core/media/video_name.hpp"
#include "data/task_queue.hpp"
#include "ipc/events.hpp"
#include "ipc/task_events.hpp"

namespace pelmora::commands {
namespace {

namespace dataservices = core::dataservices;
namespace media = core::media;
using media::DownloadStage;

// What the page hears at a step: the queue's progress (none: left as it is) and
// the event's.
struct Mark {
  std::optional<float> queue;
  float event;
};

// The two commands report the same steps with different numbers on purpose.
struct Schedule {
  Mark started, resolving, downloading;
};
constexpr Schedule kSingleSchedule{{std::nullopt, 0.0f}, {0.1f, 0.1f}, {0.3f, 0.3f}};
constexpr Schedule kBatchSchedule{{std::nullopt, 0.1f}, {0.1f, 0.2f}, {std::nullopt, 0.3f}};

// Turns a download's steps into its queue task and the page's events. One
// download at a time: the batch runs its requests one after another.
class DownloadReporter {
 public:
  explicit DownloadReporter(const Schedule& schedule) : schedule_(schedule) {}

  void operator()(const media::DownloadStep& step) {
    const media::DownloadRequest& r = step.request;
    auto& queue = data::task_queue();
    switch (step.stage) {
      case DownloadStage::Begun:
        task_id_ = queue.add_task(
            data::TaskType::VideoDownload{r.url, r.output_path, media::video_name_from_path(r.output_path)});
        (void)queue.start_task(task_id_);
        return;
      case DownloadStage::Started: return mark(r, schedule_.started);
      case DownloadStage::Resolving: return mark(r, schedule_.resolving);
      case DownloadStage::Downloading: return mark(r, schedule_.downloading);
      case DownloadStage::Completed:
        queue.complete_task(task_id_, r.output_path);
        ipc::emit_task_completed(task_id_, r.output_path);
        emit_video_download_progress({r.id, r.url, 1.0f, "completed", std::nullopt});
        return;
      case DownloadStage::Failed:
        queue.fail_task(task_id_, step.error);
        ipc::emit_task_failed(task_id_, step.error);
        emit_video_download_progress({r.id, r.url, 0.0f, "failed", step.error});
        return;
    }
  }

 private:
  void mark(const media::DownloadRequest& r, const Mark& m) {
    if (m.queue) {
      data::task_queue().update_task_progress(task_id_, *m.queue);
      ipc::emit_task_progress(task_id_, *m.queue, "running");
    }
    emit_video_download_progress({r.id, r.url, m.event, "downloading", std::nullopt});
  }

  const Schedule& schedule_;
  std::string task_id_;
};

ipc::Answer download_video(const ipc::Call& call) {
  media::DownloadRequest request;
  PELMORA_TRY(request.id, call.args.text("downloadId"));
  PELMORA_TRY(request.url, call.args.text("url"));
  PELMORA_TRY(request.output_path, call.args.path("outputPath"));
  // The defaults, not the settings the user may have changed.
  const dataservices::McpClient client;
  DownloadReporter reporter(kSingleSchedule);
  auto done = media::download_video(request, client, std::ref(reporter));
  if (!done) return err(std::move(done).error());
  return Json(request.output_path);
}

ipc::Answer download_videos_batch(const ipc::Call& call) {
  PELMORA_TRY(std::vector<ipc::DownloadTask> tasks, call.args.required<std::vector<ipc::DownloadTask>>("tasks"));
  std::vector<media::DownloadRequest> requests;
  requests.reserve(tasks.size());
  for (auto& task : tasks) requests.push_back({std::move(task.id), std::move(task.url), std::move(task.output_path)});
  const auto client = dataservices::McpClient::from_settings(dataservices::read_mcp_config());
  DownloadReporter reporter(kBatchSchedule);
  CancelFlag never_cancelled;  // nothing cancels a running download
  return ipc::to_json(media::download_batch(requests, client, std::ref(reporter), never_cancelled));
}

}  // namespace

void emit_video_download_progress(const ipc::VideoDownloadProgress& progress) {
  try {
    ipc::emit_event("video-download-progress", ipc::to_json(progress));
  } catch (...) {
    // The download goes on whether or not the page heard it.
  }
}

void register_video_download_commands(ipc::Dispatcher& d) {
  d.add("download_video", ipc::CommandKind::Network, download_video);
  d.add("download_videos_batch", ipc::CommandKind::Network, download_videos_batch);
}

}  // namespace pelmora::commands
