#pragma once
// One platform video to its spoken text: the local service downloads it into the
// work folder, then it takes the pipeline of a local video (video_to_text) with
// the engine's default settings. Both work files are deleted when the call ends,
// however it ends.
#include <functional>
#include <string>

#include "utils/result.hpp"
#include "utils/system/cancel_flag.hpp"

namespace pelmora::core::transcription {

// Called before each stage (download, audio, transcription) with the share of the
// work done so far; it may hold the extraction there.
using ExtractionProgress = std::function<void(float done)>;

// Error: the nested texts of the failing step, or kCancelledText once `cancel`
// is set (it closes the download or speech request under way and ends FFmpeg).
Result<std::string> extract_zaliqo_content(const std::string& url, const std::string& filename,
                                           const ExtractionProgress& progress, const CancelFlag& cancel);

}  // namespace pelmora::core::transcription
