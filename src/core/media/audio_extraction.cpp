/*
 * Checks the input, creates the output folder, then runs FFmpeg and turns its outcome into a
 * result. Cancellation is judged before the outcome of the run, so it takes precedence over both
 * success and failure.
 */
#include "core/media/audio_extraction.hpp"

#include <string>
#include <system_error>

#include "core/media/media_input.hpp"
#include "core/media/run_limits.hpp"

namespace pelmora::core::media {
namespace fs = std::filesystem;

Result<void, FfmpegError> extract_audio(const FfmpegPaths& paths, const fs::path& input, const fs::path& wav_path,
                                        const CancelFlag* cancel) {
  if (auto readable = check_media_input(input); !readable) return err(std::move(readable).error());
  // A bare name such as "a.wav" has no parent, and there is then no folder to create.
  if (wav_path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(wav_path.parent_path(), ec);
    if (ec) return err(FfmpegError::command_failed("创建输出目录失败: " + ec.message()));
  }
  auto run =
      run_media_tool(paths.ffmpeg,
                     {"-i", media_path_argument(input), "-vn", "-acodec", "pcm_s16le", "-ar",
                      std::to_string(kSpeechSampleRate), "-ac", "1", "-f", "wav", "-y", media_path_argument(wav_path)},
                     cancel, kAudioRunLimits);
  // A cancel that arrives just after FFmpeg finished also lands here, so even a complete file is
  // removed.
  if (cancel && cancel->cancelled()) {
    std::error_code ignored;  // a half-written file is of no use to anyone
    fs::remove(wav_path, ignored);
    return err(FfmpegError::command_failed(kCancelledText));
  }
  if (!run) return err(FfmpegError::command_failed(run.error()));
  if (!run->success()) return err(FfmpegError::command_failed("音频提取失败: " + last_error_line(run->err)));
  return {};
}

}  // namespace pelmora::core::media
