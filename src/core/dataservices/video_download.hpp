#pragma once
// Share links to video files: each link is resolved into the video's address,
// then the local service writes that address to the chosen file. The caller
// records the tasks and tells the page; this reports each step through a callback.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/dataservices/mcp_client.hpp"
#include "utils/result.hpp"
#include "utils/system/cancel_flag.hpp"

namespace pelmora::core::dataservices {

// One download: the caller's id, the share link and the file to write, as given.
struct DownloadRequest {
  std::string id;
  std::string url;
  std::string output_path;
};

struct DownloadResultItem {
  std::string download_id;
  std::string url;
  std::optional<std::string> output_path;  // after a success
  bool success = false;
  std::optional<std::string> error;  // after a failure
};

struct BatchDownloadResult {
  std::uint64_t total = 0;
  std::uint64_t completed = 0;
  std::uint64_t failed = 0;
  std::vector<DownloadResultItem> results;
};

// Where a download stands, in this order; Completed, Failed or Cancelled ends it.
enum class DownloadStage {
  Begun,        // nothing done yet
  Started,      // the output folder is there (or could not be made)
  Resolving,    // the share link is being resolved
  Downloading,  // resolved; the local service is writing the file
  Completed,
  Failed,
  Cancelled,  // the job was cancelled: the request under way was closed, the service keeps no part of the file
};

struct DownloadStep {
  const DownloadRequest& request;
  DownloadStage stage;
  const std::string& error;  // the failure's text; empty otherwise
};
using DownloadProgress = std::function<void(const DownloadStep&)>;

// One download with `client`. A cancel is looked at after each step and closes
// the request under way. Error: the folder's system text, "解析链接失败: " and
// the resolver's text, the local service's text, or kCancelledText.
Result<void> download_video(const DownloadRequest& request, const McpClient& client,
                            const DownloadProgress& progress, const CancelFlag& cancel);

// The requests one after another, never retried, with the client's pause after
// each except the last and one whose link did not resolve. A folder that cannot
// be made is left to the service; a link that does not resolve fails with
// "解析失败: " and the resolver's text. A cancel ends the request under way and
// the pause, and starts no further request: the result holds the requests that ended before.
BatchDownloadResult download_batch(const std::vector<DownloadRequest>& requests, const McpClient& client,
                                   const DownloadProgress& progress, const CancelFlag& cancel);

}  // namespace pelmora::core::dataservices
