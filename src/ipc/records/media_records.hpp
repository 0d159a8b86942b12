#pragma once
// Local videos, transcription outcomes and processing steps as the page sees
// them: keys in declared order. Read back from arguments strictly (see RecordCodec).
#include "core/media/video_info.hpp"
#include "core/transcription/batch_transcription.hpp"
#include "core/transcription/video_process_progress.hpp"
#include "core/transcription/video_transcript_item.hpp"
#include "core/transcription/video_transcription.hpp"
#include "utils/json/json.hpp"
#include "utils/json/value_decoder.hpp"

namespace pelmora::ipc {

// All ten keys; a failed thumbnail is null.
Json to_json(const core::media::VideoInfo& info);
Json to_json(const std::vector<core::media::VideoInfo>& infos);
Json to_json(const core::transcription::VideoTranscriptItem& item);
Json to_json(const core::transcription::VideoTranscriptResult& result);
Json to_json(const core::transcription::BatchTranscriptResult& result);
// The "video-process-progress" payload; the progress is the shortest text of the float.
Json to_json(const core::transcription::VideoProcessProgress& progress);

}  // namespace pelmora::ipc

namespace pelmora {
// Every key required but `thumbnail` (absent or null: none).
template <>
struct RecordCodec<core::media::VideoInfo> {
  static constexpr std::string_view name = "VideoInfo";
  static constexpr std::size_t members = 10;
  static Result<core::media::VideoInfo> decode(RecordFields& fields);
};
// `transcript` and `error` may be absent or null; `duration_ms` a whole u64.
template <>
struct RecordCodec<core::transcription::VideoTranscriptItem> {
  static constexpr std::string_view name = "VideoTranscriptItem";
  static constexpr std::size_t members = 5;
  static Result<core::transcription::VideoTranscriptItem> decode(RecordFields& fields);
};
}  // namespace pelmora
