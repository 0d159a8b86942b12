#pragma once
// The one way the app takes the sound out of a video: as the speech engine reads
// it, a 16-bit PCM mono WAV file at 16 kHz.
#include <cstdint>
#include <filesystem>

#include "core/media/ffmpeg.hpp"
#include "utils/result.hpp"
#include "utils/system/cancel_flag.hpp"

namespace pelmora::core::media {

inline constexpr std::uint32_t kSpeechSampleRate = 16000;

// FFmpeg writes the file, replacing one already there, after creating its
// folder. A cancel ends FFmpeg and removes what it had written.
Result<void, FfmpegError> extract_audio(const FfmpegPaths& paths, const std::filesystem::path& input,
                                        const std::filesystem::path& wav_path, const CancelFlag* cancel = nullptr);

}  // namespace pelmora::core::media
