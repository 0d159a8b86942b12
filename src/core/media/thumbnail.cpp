/*
 * Runs FFmpeg for a single video frame and hands back the PNG it writes to standard output, so no
 * picture file is made. The probed entry point first tests the frame's dimensions and the planned
 * thumbnail's against the pixel limit, and only then reaches the renderer, which tests neither.
 * The renderer checks the input, builds the argument list and turns each way a run can end into
 * bytes or an error.
 */
#include "core/media/thumbnail.hpp"

#include <fmt/format.h>

#include <charconv>
#include <string>
#include <vector>

#include "core/media/media_input.hpp"
#include "core/media/run_limits.hpp"

namespace pelmora::core::media {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFailurePrefix = "缩略图生成失败: ";

// The limit is shown as a square, but callers compare areas: a 16384×4096 frame holds exactly 8192
// × 8192 pixels and passes.
std::string over_limit_text(const char* what, std::uint64_t width, std::uint64_t height) {
  return fmt::format("{} {}×{} 超过 {}×{} 像素的上限", what, width, height, kMaxFrameSide, kMaxFrameSide);
}

}  // namespace

Result<std::string, FfmpegError> render_thumbnail_png(const FfmpegPaths& paths, const fs::path& input, float seconds,
                                                      std::optional<std::uint32_t> width) {
  if (auto readable = check_media_input(input); !readable) return err(std::move(readable).error());
  // Fixed notation keeps an exponent out of the argument. std::to_chars writes no terminating
  // null, so the returned end pointer bounds the text.
  char seek[64];
  auto seek_end = std::to_chars(seek, seek + sizeof seek, seconds, std::chars_format::fixed).ptr;
  // One thread each for decoding, filtering and encoding: the memory a frame
  // needs is then the same on any machine, and within the run's limit.
  std::vector<std::string> args{"-filter_threads", "1", "-threads", "1", "-ss", std::string(seek, seek_end)};
  // Options before -i apply to the input: -ss seeks there instead of decoding and dropping all
  // earlier frames, and the first -threads binds the decoder. The second -threads, after -i, binds
  // the encoder.
  args.insert(args.end(), {"-i", media_path_argument(input), "-vframes", "1", "-f", "image2pipe"});
  args.insert(args.end(), {"-vcodec", "png", "-threads", "1"});
  if (width) {
    args.push_back("-vf");
    // A height of -1 lets FFmpeg derive it from the frame's aspect ratio.
    args.push_back("scale=" + std::to_string(*width) + ":-1");
  }
  args.push_back("-");
  auto run = run_media_tool(paths.ffmpeg, std::move(args), nullptr, kThumbnailRunLimits);
  if (!run) return err(FfmpegError::command_failed(run.error()));
  if (!run->success()) return err(FfmpegError::command_failed(kFailurePrefix + last_error_line(run->err)));
  // A run may report success without having written a frame, so the output is tested too.
  if (run->out.empty()) return err(FfmpegError::command_failed(std::string(kFailurePrefix) + "没有得到画面"));
  return std::move(run->out);
}

std::optional<std::string> thumbnail_refusal(std::uint32_t frame_width, std::uint32_t frame_height,
                                             std::uint32_t width) {
  if (frame_width == 0 || frame_height == 0) return "视频画面尺寸未知";
  // Widened before multiplying, since two 32-bit sides can exceed 32 bits.
  const std::uint64_t frame_pixels = std::uint64_t{frame_width} * frame_height;
  if (frame_pixels > kMaxFramePixels) return over_limit_text("视频画面", frame_width, frame_height);
  // The height FFmpeg's scale gives the thumbnail, rounded up.
  const std::uint64_t height = (std::uint64_t{width} * frame_height + frame_width - 1) / frame_width;
  // A small frame can still give a huge thumbnail: 10×60000 is only 600,000 pixels, but at width
  // 320 the height becomes 1,920,000, far over the limit.
  if (std::uint64_t{width} * height > kMaxFramePixels) return over_limit_text("缩略图", width, height);
  return std::nullopt;
}

Result<std::string, FfmpegError> render_probed_thumbnail(const FfmpegPaths& paths, const fs::path& input,
                                                         const VideoProbe& probe, float seconds, std::uint32_t width) {
  // A probe that found no dimensions keeps its zeros and is refused here, before FFmpeg starts.
  if (auto refusal = thumbnail_refusal(probe.width, probe.height, width))
    return err(FfmpegError::command_failed(kFailurePrefix + *refusal));
  return render_thumbnail_png(paths, input, seconds, width);
}

}  // namespace pelmora::core::media
