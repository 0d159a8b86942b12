#include "commands/video_download.hpp"

#include <optional>

#include "commands/job_lane.hpp"
#include "core/dataservices/video_download.hpp"
#include "core/media/video_name.hpp"
#include "ipc/event_names.hpp"
#include "ipc/records/download_records.hpp"

namespace pelmora::commands {
namespace {

namespace dataservices = core::dataservices;
namespace media = core::media;
using dataservices::DownloadStage;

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

// Turns a download's steps into its queue task and the page's events, through
// the job's lane. One download at a time: the batch runs its requests one after another.
class DownloadReporter {
 public:
  DownloadReporter(JobLane& lane, const Schedule& schedule) : lane_(lane), schedule_(schedule) {}

  void operator()(const dataservices::DownloadStep& step) {
    const dataservices::DownloadRequest& r = step.request;
    switch (step.stage) {
      case DownloadStage::Begun:
        task_id_ = lane_.begin_task(
            data::TaskType::VideoDownload{r.url, r.output_path, media::video_name_from_path(r.output_path)});
        lane_.hold();  // a paused batch holds before its next request
        return;
      case DownloadStage::Started: return mark(r, schedule_.started);
      case DownloadStage::Resolving: return mark(r, schedule_.resolving);
      case DownloadStage::Downloading: return mark(r, schedule_.downloading);
      case DownloadStage::Completed:
        if (lane_.complete(task_id_, r.output_path)) send(r, 1.0f, "completed", std::nullopt);
        return;
      case DownloadStage::Failed:
        if (lane_.fail(task_id_, step.error)) send(r, 0.0f, "failed", step.error);
        return;
      case DownloadStage::Cancelled:
        // The task ends cancelled with no event of its own; the page's entry learns it here.
        (void)lane_.fail(task_id_, step.error);
        send(r, 0.0f, "failed", step.error);
        return;
    }
  }

 private:
  void mark(const dataservices::DownloadRequest& r, const Mark& m) {
    if (m.queue) lane_.progress(task_id_, *m.queue);
    send(r, m.event, "downloading", std::nullopt);
    lane_.hold();  // between steps; a transfer under way is never held
  }
  void send(const dataservices::DownloadRequest& r, float progress, const char* status,
            const std::optional<std::string>& error) {
    lane_.emit(ipc::kVideoDownloadProgressEvent, [&] {
      return ipc::to_json(ipc::VideoDownloadProgress{r.id, r.url, progress, status, error});
    });
  }

  JobLane& lane_;
  const Schedule& schedule_;
  std::string task_id_;
};

ipc::Answer download_video(const ipc::Call& call) {
  dataservices::DownloadRequest request;
  PELMORA_TRY(request.id, call.args.text("downloadId"));
  PELMORA_TRY(request.url, call.args.text("url"));
  PELMORA_TRY(request.output_path, call.args.path("outputPath"));
  // The defaults, not the settings the user may have changed.
  const dataservices::McpClient client;
  JobLane lane;
  DownloadReporter reporter(lane, kSingleSchedule);
  auto done = dataservices::download_video(request, client, std::ref(reporter), lane.cancel_flag());
  if (lane.cancelled()) return JobLane::cancelled_answer();
  if (!done) return err(std::move(done).error());
  return Json(request.output_path);
}

ipc::Answer download_videos_batch(const ipc::Call& call) {
  PELMORA_TRY(std::vector<ipc::DownloadTask> tasks, call.args.required<std::vector<ipc::DownloadTask>>("tasks"));
  std::vector<dataservices::DownloadRequest> requests;
  requests.reserve(tasks.size());
  for (auto& task : tasks) requests.push_back({std::move(task.id), std::move(task.url), std::move(task.output_path)});
  const auto client = dataservices::McpClient::from_settings(dataservices::read_mcp_config());
  JobLane lane;
  DownloadReporter reporter(lane, kBatchSchedule);
  auto result = dataservices::download_batch(requests, client, std::ref(reporter), lane.cancel_flag());
  // The files written before the cancel stay, and so do their tasks and events.
  if (lane.cancelled()) return JobLane::cancelled_answer();
  return ipc::to_json(result);
}

}  // namespace

void register_video_download_commands(ipc::Dispatcher& d) {
  d.add("download_video", ipc::CommandKind::Network, download_video);
  d.add("download_videos_batch", ipc::CommandKind::Network, download_videos_batch);
}

}  // namespace pelmora::commands
