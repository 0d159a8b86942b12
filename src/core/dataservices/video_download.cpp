#include "core/dataservices/video_download.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/dataservices/local_service.hpp"
#include "core/dataservices/parse_video_link.hpp"

namespace pelmora::core::dataservices {
namespace fs = std::filesystem;
namespace {

// What the two commands do differently with the same steps.
struct Policy {
  bool folder_failure_fails;
  const char* resolve_failure_prefix;
};
constexpr Policy kSingle{true, "解析链接失败: "};
constexpr Policy kBatch{false, "解析失败: "};

enum class Ending { Written, Unresolved, Failed, Cancelled };

struct Outcome {
  Ending ending;
  std::string error;
};

// The system's text when the folder that is to hold the file cannot be made.
std::optional<std::string> make_output_folder(const std::string& output_path) {
  const fs::path folder = fs::path(output_path).parent_path();
  if (folder.empty()) return std::nullopt;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return ec.message();
  return std::nullopt;
}

// The service works in a folder of its own, so a relative path would land there:
// it gets the path made absolute against our working folder.
fs::path path_for_service(const std::string& output_path) {
  const fs::path given(output_path);
  if (given.is_absolute()) return given;
  std::error_code ec;
  fs::path absolute = fs::absolute(given, ec);
  return ec ? given : absolute;
}

// What names a file, as far as telling a new one from the one that was there goes.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> regular_file_at(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// The service writes beside the target and renames the whole file over it, so a
// file there that was not there before the request is the complete download.
bool placed_since(const std::optional<FileIdentity>& before, const fs::path& path) {
  auto now = regular_file_at(path);
  return now && now != before;
}

// The progress callback may hold the download at a step (a pause); a cancel is
// looked at once it returns. Once the file is in place the download is done, even
// when a cancel came meanwhile (it may have cut the service's answer short).
Outcome download_one(const DownloadRequest& request, const McpClient& client, const Policy& policy,
                     const DownloadProgress& progress, const CancelFlag& cancel) {
  const std::string no_error;
  const std::string cancelled_text = kCancelledText;
  auto reach = [&](DownloadStage stage) {
    progress(DownloadStep{request, stage, no_error});
    return !cancel.cancelled();
  };
  auto fail = [&](Ending ending, std::string text) {
    progress(DownloadStep{request, DownloadStage::Failed, text});
    return Outcome{ending, std::move(text)};
  };
  auto stop = [&] {
    progress(DownloadStep{request, DownloadStage::Cancelled, cancelled_text});
    return Outcome{Ending::Cancelled, cancelled_text};
  };
  const McpClient watched = client.cancelled_by(cancel);

  if (!reach(DownloadStage::Begun)) return stop();
  if (auto problem = make_output_folder(request.output_path); problem && policy.folder_failure_fails)
    return fail(Ending::Failed, std::move(*problem));
  if (!reach(DownloadStage::Started) || !reach(DownloadStage::Resolving)) return stop();
  auto video = resolve_share_link(request.url, watched.cancel_flag());
  if (cancel.cancelled()) return stop();
  if (!video) return fail(Ending::Unresolved, policy.resolve_failure_prefix + video.error().text());
  if (!reach(DownloadStage::Downloading)) return stop();
  // A record without a video address goes to the service as well, which refuses it.
  const fs::path target = path_for_service(request.output_path);
  const auto before = regular_file_at(target);
  auto written = download_via_local_service(watched, video->video_url, target);
  const bool in_place = written || (cancel.cancelled() && placed_since(before, target));
  if (!in_place && cancel.cancelled()) return stop();
  if (!in_place) return fail(Ending::Failed, written.error().text());
  reach(DownloadStage::Completed);
  return Outcome{Ending::Written, {}};
}

}  // namespace

Result<void> download_video(const DownloadRequest& request, const McpClient& client, const DownloadProgress& progress,
                            const CancelFlag& cancel) {
  Outcome outcome = download_one(request, client, kSingle, progress, cancel);
  if (outcome.ending == Ending::Written) return {};
  return err(std::move(outcome.error));
}

BatchDownloadResult download_batch(const std::vector<DownloadRequest>& requests, const McpClient& client,
                                   const DownloadProgress& progress, const CancelFlag& cancel) {
  BatchDownloadResult result;
  result.total = requests.size();
  result.results.reserve(requests.size());
  for (std::size_t i = 0; i < requests.size() && !cancel.cancelled(); ++i) {
    const DownloadRequest& request = requests[i];
    Outcome outcome = download_one(request, client, kBatch, progress, cancel);
    if (outcome.ending == Ending::Cancelled) break;
    if (outcome.ending == Ending::Written) {
      ++result.completed;
      result.results.push_back({request.id, request.url, request.output_path, true, std::nullopt});
    } else {
      ++result.failed;
      result.results.push_back({request.id, request.url, std::nullopt, false, std::move(outcome.error)});
    }
    const bool last = i + 1 == requests.size();
    if (!last && outcome.ending != Ending::Unresolved &&
        !cancel.sleep_for(std::chrono::milliseconds(client.settings().request_interval_ms)))
      break;
  }
  return result;
}

}  // namespace pelmora::core::dataservices
