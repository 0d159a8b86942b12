#pragma once
// Many local videos through the transcription pipeline with a bound on how many
// run at once. The caller records each video's task and tells the page; this
// reports a failed video through a callback.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/media/video_info.hpp"
#include "core/transcription/video_process_progress.hpp"
#include "core/transcription/video_transcript_item.hpp"
#include "core/transcription/video_transcription.hpp"
#include "utils/result.hpp"
#include "utils/system/cancel_flag.hpp"

namespace pelmora::core::transcription {

struct BatchTranscriptResult {
  std::uint64_t total = 0;
  std::uint64_t completed = 0;
  std::uint64_t failed = 0;
  std::vector<VideoTranscriptItem> results;  // in the order the videos finished
};

// One video's pipeline; it holds the batch's extraction turn from its start.
using VideoRun = std::function<Result<VideoTranscriptResult>(const media::VideoInfo& video, ExtractionTurn& turn)>;

inline constexpr const char* kNoConcurrencyText = "maxConcurrent 必须至少为 1";

// Starts the videos in list order, at most `max_concurrent` running and one of
// them starting or extracting at a time. A video's item takes its duration from
// the video's record, or from its sound track when the record says 0. A failed video is reported as "failed"
// with its error before its item is added. A cancel starts no further video.
// Error: kNoConcurrencyText for a limit of 0, before anything runs.
Result<BatchTranscriptResult> transcribe_batch(const std::vector<media::VideoInfo>& videos,
                                               std::uint64_t max_concurrent, const VideoRun& run,
                                               const VideoProgressReport& report, const CancelFlag& cancel);

}  // namespace pelmora::core::transcription
