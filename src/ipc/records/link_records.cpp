/*
 * Encodes parsed videos, search answers, data-service settings and the stages of a batch link
 * parse. Small records are nested into larger ones through their own overloads: a video appears in
 * a search answer and in a batch item, and an item appears in both the final result and each
 * progress step.
 */
#include "ipc/records/link_records.hpp"

#include "ipc/encode.hpp"

namespace pelmora::ipc {

using namespace core::dataservices;
using core::links::OlvarnVideoData;

Json to_json(const OlvarnVideoData& video) {
  Json out = Json::object();
  out["video_url"] = video.video_url;
  out["title"] = video.title;
  out["author"] = video.author;
  out["likes"] = video.likes;
  out["comments"] = video.comments;
  out["shares"] = video.shares;
  out["cover_url"] = to_json(video.cover_url);
  out["duration"] = to_json(video.duration);
  return out;
}

Json to_json(const std::vector<OlvarnVideoData>& videos) {
  return records_to_json(videos, [](const OlvarnVideoData& video) { return to_json(video); });
}

Json to_json(const McpSettings& settings) {
  Json out = Json::object();
  out["zq_mcp_url"] = settings.zq_mcp_url;
  out["olvarn_mcp_url"] = settings.olvarn_mcp_url;
  out["request_interval_ms"] = settings.request_interval_ms;
  out["max_retries"] = settings.max_retries;
  out["timeout_secs"] = settings.timeout_secs;
  return out;
}

// `total` is the result's own figure, not the length of `videos`, so the two need not agree.
Json to_json(const OlvarnSearchResult& result) {
  Json out = Json::object();
  out["videos"] = to_json(result.videos);
  out["total"] = result.total;
  return out;
}

Json to_json(const BatchParseItem& item) {
  Json out = Json::object();
  out["link"] = item.link;
  out["success"] = item.success;
  // The shared overload for optionals would pass the video straight to Json; the explicit test
  // calls the video's own encoder instead.
  out["video_info"] = item.video_info ? to_json(*item.video_info) : Json(nullptr);
  out["error"] = to_json(item.error);
  out["retry_count"] = item.retry_count;
  return out;
}

Json to_json(const BatchParseResult& result) {
  Json out = Json::object();
  out["total"] = result.total;
  out["success"] = result.success;
  out["failed"] = result.failed;
  out["results"] = records_to_json(result.results, [](const BatchParseItem& item) { return to_json(item); });
  return out;
}

// Flattens the running totals in `so_far` into the step's own object. Only the last entry of its
// results is sent: with three results so far, the page gets the third, not the whole list again.
// The emptiness test is needed because back() on an empty vector is undefined.
Json to_json(const BatchParseStep& step) {
  Json out = Json::object();
  out["current"] = step.current;
  out["total"] = step.so_far.total;
  out["success"] = step.so_far.success;
  out["failed"] = step.so_far.failed;
  out["current_link"] = step.link;
  // The page keeps what finished even when the batch is cancelled later.
  out["current_result"] = step.so_far.results.empty() ? Json(nullptr) : to_json(step.so_far.results.back());
  return out;
}

}  // namespace pelmora::ipc
