/*
 * Turns video records into JSON objects with fixed keys. The list form runs the single-record form
 * on each element, so a key added there shows up in both.
 */
#include "core/olvarn_video_data.hpp"

#include "ipc/encode.hpp"

namespace pelmora::core {

Json to_json(const OlvarnVideoData& video) {
  Json out = Json::object();
  out["video_url"] = video.video_url;
  out["title"] = video.title;
  out["author"] = video.author;
  out["likes"] = video.likes;
  out["comments"] = video.comments;
  out["shares"] = video.shares;
  out["cover_url"] = ipc::option_string_to_json(video.cover_url);
  out["duration"] = ipc::optional_to_json(video.duration);
  return out;
}

Json to_json(const std::vector<OlvarnVideoData>& videos) {
  return ipc::records_to_json(videos, [](const OlvarnVideoData& video) { return to_json(video); });
}

}  // namespace pelmora::core
