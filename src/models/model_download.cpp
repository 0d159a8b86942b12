/*
 * Fetches a plan's files one by one and puts them into place together after the last.
 * download_model_files holds the folder's claim throughout, reports through the caller's callback
 * and turns a failure into the text to show. The first failure ends the run, except that a refused
 * optional file is skipped.
 */
#include "models/model_download.hpp"

#include <system_error>

#include "models/download_progress.hpp"
#include "models/model_download_settings.hpp"
#include "models/model_folder_claim.hpp"
#include "utils/net/file_download.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::models {
namespace {

std::string failure_text(const DownloadError& error) {
  switch (error.kind) {
    case DownloadError::Kind::NoReply: return "请求失败: " + error.detail;
    case DownloadError::Kind::CreateFile: return "创建文件失败: " + error.detail;
    case DownloadError::Kind::Write: return "写入失败: " + error.detail;
    // A refusal does not get here from download_model_files, which answers it with the plan's own
    // text; the other two kinds share the general text below.
    case DownloadError::Kind::Refused:
    case DownloadError::Kind::Read:
    case DownloadError::Kind::Cancelled: break;
  }
  return "下载错误: " + error.detail;
}

DownloadLimits mirror_limits() {
  auto settings = current_settings<ModelDownloadSettings>();
  DownloadLimits limits{settings->connect_timeout, settings->stall_timeout};
  // Without a configured size, the default of DownloadLimits stays.
  if (settings->receive_buffer_bytes) limits.receive_buffer = *settings->receive_buffer_bytes;
  return limits;
}

}  // namespace

std::string_view status_name(ModelDownloadStatus status) {
  switch (status) {
    case ModelDownloadStatus::Downloading: return "downloading";
    case ModelDownloadStatus::Completed: return "completed";
    case ModelDownloadStatus::Failed: return "failed";
  }
  return "downloading";
}

Result<void> download_model_files(const ModelDownloadPlan& plan, const ModelDownloadProgress& progress,
                                  const CancelFlag& cancel) {
  // Has to stay a named local, so that the claim covers the placing at the end as well as the
  // downloads.
  auto claim = ModelFolderClaim::take(plan.folder);
  if (!claim) return err(kModelDownloading);
  std::error_code ec;
  std::filesystem::create_directories(plan.folder, ec);
  if (ec) return err("创建目录失败: " + ec.message());

  // Read once, so all files of a run share the same limits.
  const DownloadLimits limits = mirror_limits();
  std::vector<PartFile> arrived;
  for (const ModelFile& file : plan.files) {
    auto step = [&](std::uint64_t downloaded, std::uint64_t total, float fraction, ModelDownloadStatus status) {
      progress(ModelDownloadStep{file.name, downloaded, total, fraction, status});
    };
    step(0, 0, 0.0f, ModelDownloadStatus::Downloading);
    auto on_chunk = [&](const DownloadChunk& chunk) {
      if (chunk_is_reported(chunk.downloaded, chunk.total, chunk.size))
        step(chunk.downloaded, chunk.total, download_fraction(chunk.downloaded, chunk.total),
             ModelDownloadStatus::Downloading);
    };
    auto fetched = download_file(file.url, plan.folder / file.name, limits, on_chunk, cancel);
    if (!fetched && fetched.error().kind == DownloadError::Kind::Refused) {
      // A skipped file adds nothing to arrived, so place_files gets only what was fetched.
      if (!file.required) continue;
      step(0, 0, 0.0f, ModelDownloadStatus::Failed);
      return err(plan.refused_text(file, fetched.error().status));
    }
    if (!fetched) return err(failure_text(fetched.error()));
    // Reports 1.0 even when no total was announced, where download_fraction gives 0 for each
    // chunk.
    step(fetched->total, fetched->total, 1.0f, ModelDownloadStatus::Completed);
    // Held back until the loop ends, so an early return puts no file into place.
    arrived.push_back(std::move(fetched->file));
  }
  if (auto placed = place_files(arrived); !placed) return err("创建文件失败: " + placed.error());
  return {};
}

}  // namespace pelmora::models
