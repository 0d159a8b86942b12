#pragma once
// What one FFmpeg or FFprobe run may take, and the largest picture ever decoded
// for a thumbnail. A crafted file (one 16000×16000 frame in a few hundred KB)
// would otherwise cost seconds and most of a gigabyte per run.
#include <chrono>
#include <cstdint>

#include "utils/system/process.hpp"

namespace pelmora::core::media {

using namespace std::chrono_literals;

// FFprobe reads only headers. A frame it would decode to learn more and cannot
// allocate within this is left undecoded: its size is still reported.
inline constexpr ProcessLimits kProbeRunLimits{128ull << 20, 30s, 4u << 20};
// One frame, decoded, scaled and encoded on one thread each, so that the bound
// does not depend on the processor count; a frame of the largest size fits.
inline constexpr ProcessLimits kThumbnailRunLimits{1ull << 30, 60s, 64u << 20};
// The audio of a whole video: its time is the video's and ends with a cancel.
inline constexpr ProcessLimits kAudioRunLimits{512ull << 20, std::nullopt, 64u << 20};

// The largest frame whose thumbnail is made, and the largest thumbnail: 8192 × 8192 pixels.
inline constexpr std::uint32_t kMaxFrameSide = 8192;
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t{kMaxFrameSide} * kMaxFrameSide;

}  // namespace pelmora::core::media
