#pragma once
// Video downloads as the page sees them: the batch's requests, the progress
// event's payload and the results, keys in declared order.
#include <optional>
#include <string>

#include "core/dataservices/video_download.hpp"
#include "utils/json/json.hpp"
#include "utils/json/value_decoder.hpp"

namespace pelmora::ipc {

// One request of a batch; `filename` is required and not used.
struct DownloadTask {
  std::string id;
  std::string url;
  std::string output_path;
  std::string filename;
};

}  // namespace pelmora::ipc

namespace pelmora {
template <>
struct RecordCodec<ipc::DownloadTask> {
  static constexpr std::string_view name = "DownloadTask";
  static constexpr std::size_t members = 4;
  static Result<ipc::DownloadTask> decode(RecordFields& fields);
};
}  // namespace pelmora

namespace pelmora::ipc {

// The payload of "video-download-progress".
struct VideoDownloadProgress {
  std::string download_id;
  std::string url;
  float progress = 0;
  std::string status;  // "downloading", "completed" or "failed"
  std::optional<std::string> error;
};

// The progress as its shortest 32-bit text (0.1, not 0.10000000149011612).
Json to_json(const VideoDownloadProgress& progress);
Json to_json(const core::dataservices::DownloadResultItem& item);
Json to_json(const core::dataservices::BatchDownloadResult& result);

}  // namespace pelmora::ipc
