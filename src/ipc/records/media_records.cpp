/*
 * Encodes local videos, transcripts and processing steps, and decodes videos and transcript items
 * that return as arguments. For those two records the encoder and decoder use the same keys in the
 * same order, so a change to one has to be made in the other and in the codec's `members` count.
 * Absent optional values are mostly written as null, but one progress key is left out instead.
 */
#include "ipc/records/media_records.hpp"

#include "ipc/encode.hpp"

namespace pelmora::ipc {

using core::media::VideoInfo;
using core::transcription::VideoProcessProgress;
using core::transcription::VideoTranscriptItem;

Json to_json(const VideoInfo& info) {
  Json out = Json::object();
  out["id"] = info.id;
  out["path"] = info.path;
  out["name"] = info.name;
  out["duration_ms"] = info.duration_ms;
  out["duration_str"] = info.duration_str;
  out["size_bytes"] = info.size_bytes;
  out["size_str"] = info.size_str;
  out["width"] = info.width;
  out["height"] = info.height;
  out["thumbnail"] = to_json(info.thumbnail);
  return out;
}

Json to_json(const std::vector<VideoInfo>& infos) {
  return records_to_json(infos, [](const VideoInfo& info) { return to_json(info); });
}

// `transcript` and `error` are both written whatever the outcome, each as null when it has no
// value.
Json to_json(const VideoTranscriptItem& item) {
  Json out = Json::object();
  out["video_id"] = item.video_id;
  out["video_name"] = item.video_name;
  out["transcript"] = to_json(item.transcript);
  out["error"] = to_json(item.error);
  out["duration_ms"] = item.duration_ms;
  return out;
}

// Unlike a VideoTranscriptItem, this record has no `error` key and names its transcript `text`.
Json to_json(const core::transcription::VideoTranscriptResult& result) {
  Json out = Json::object();
  out["video_id"] = result.video_id;
  out["text"] = result.text;
  out["duration_ms"] = result.duration_ms;
  return out;
}

Json to_json(const core::transcription::BatchTranscriptResult& result) {
  Json out = Json::object();
  out["total"] = result.total;
  out["completed"] = result.completed;
  out["failed"] = result.failed;
  Json items = Json::array();
  for (const auto& item : result.results) items.push_back(to_json(item));
  // Moving hands over the finished array without copying its items.
  out["results"] = std::move(items);
  return out;
}

Json to_json(const VideoProcessProgress& progress) {
  Json out = Json::object();
  out["video_id"] = progress.video_id;
  out["stage"] = progress.stage;
  out["progress"] = float_to_json(progress.progress);
  out["message"] = to_json(progress.message);
  // Left out when absent, unlike `message`, which becomes null. A reader has to check that the key
  // exists, since a step without text has just four keys.
  if (progress.text) out["text"] = *progress.text;
  return out;
}

}  // namespace pelmora::ipc

namespace pelmora {

// The path is read as a PathText and its text is then moved into the record. Duration and size are
// unsigned 64-bit numbers, width and height unsigned 32-bit ones, and only the thumbnail is
// optional.
Result<core::media::VideoInfo> RecordCodec<core::media::VideoInfo>::decode(RecordFields& f) {
  core::media::VideoInfo info;
  PELMORA_TRY(info.id, f.get<std::string>("id"));
  PELMORA_TRY(PathText path, f.get<PathText>("path"));
  info.path = std::move(path.text);
  PELMORA_TRY(info.name, f.get<std::string>("name"));
  PELMORA_TRY(info.duration_ms, f.get<std::uint64_t>("duration_ms"));
  PELMORA_TRY(info.duration_str, f.get<std::string>("duration_str"));
  PELMORA_TRY(info.size_bytes, f.get<std::uint64_t>("size_bytes"));
  PELMORA_TRY(info.size_str, f.get<std::string>("size_str"));
  PELMORA_TRY(info.width, f.get<std::uint32_t>("width"));
  PELMORA_TRY(info.height, f.get<std::uint32_t>("height"));
  PELMORA_TRY(info.thumbnail, f.get<std::optional<std::string>>("thumbnail"));
  return info;
}

// The item's identity and duration are required, while the two outcome fields are optional,
// matching the nulls its encoder can write.
Result<core::transcription::VideoTranscriptItem> RecordCodec<core::transcription::VideoTranscriptItem>::decode(
    RecordFields& f) {
  core::transcription::VideoTranscriptItem item;
  PELMORA_TRY(item.video_id, f.get<std::string>("video_id"));
  PELMORA_TRY(item.video_name, f.get<std::string>("video_name"));
  PELMORA_TRY(item.transcript, f.get<std::optional<std::string>>("transcript"));
  PELMORA_TRY(item.error, f.get<std::optional<std::string>>("error"));
  PELMORA_TRY(item.duration_ms, f.get<std::uint64_t>("duration_ms"));
  return item;
}

}  // namespace pelmora
