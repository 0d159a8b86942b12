#pragma once
// Local videos, transcription outcomes and processing steps as the page sees
// them: keys in declared order. Read back from arguments strictly (see RecordCodec).
#include "core/media/batch_transcription.hpp"
#include "core/media/video_info.hpp"
#include "core/media/video_process_progress.hpp"
#include "core/media/video_transcript_item.hpp"
#include "core/media/video_transcription.hpp"
#include "ipc/value_decoder.hpp"
#include "utils/json/json.hpp"

namespace pelmora::ipc {

// All ten keys; a failed thumbnail is null.
Json to_json(const core::media::VideoInfo& info);
Json to_json(const std::vector<core::media::VideoInfo>& infos);
Json to_json(const core::media::VideoTranscriptItem& item);
Json to_json(const core::media::VideoTranscriptResult& result);
Json to_json(const core::media::BatchTranscriptResult& result);
// The "video-process-progress" payload; the progress is the shortest text of the float.
Json to_json(const core::media::VideoProcessProgress& progress);

// Every key required but `thumbnail` (absent or null: none).
template <>
struct RecordCodec<core::media::VideoInfo> {
  static constexpr std::string_view name = "VideoInfo";
  static constexpr std::size_t members = 10;
  static Result<core::media::VideoInfo> decode(RecordFields& fields);
};

// `transcript` and `error` may be absent or null; `duration_ms` a whole u64.
template <>
struct RecordCodec<core::media::VideoTranscriptItem> {
  static constexpr std::string_view name = "VideoTranscriptItem";
  static constexpr std::size_t members = 5;
  static Result<core::media::VideoTranscriptItem> decode(RecordFields& fields);
};

}  // namespace pelmora::ipc
