#include "core/olvarn_video_data.hpp"

namespace pelmora::core {

Json to_json(const OlvarnVideoData& video) {
  Json out = Json::object();
  out["video_url"] = video.video_url;
  out["title"] = video.title;
  out["author"] = video.author;
  out["likes"] = video.likes;
  out["comments"] = video.comments;
  out["shares"] = video.shares;
  out["cover_url"] = video.cover_url ? Json(*video.cover_url) : Json(nullptr);
  out["duration"] = video.duration ? Json(*video.duration) : Json(nullptr);
  return out;
}

Json to_json(const std::vector<OlvarnVideoData>& videos) {
  Json out = Json::array();
  for (const auto& video : videos) out.push_back(to_json(video));
  return out;
}

}  // namespace pelmora::core
