#pragma once
// One frame of a video as a PNG picture.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/media/ffmpeg.hpp"
#include "core/media/probes.hpp"
#include "utils/result.hpp"

namespace pelmora::core::media {

// The PNG bytes of one frame at `seconds`, scaled to `width` when given. A run
// that writes nothing (no frame at that time) fails as well.
Result<std::string, FfmpegError> render_thumbnail_png(const FfmpegPaths& paths, const std::filesystem::path& input,
                                                      float seconds, std::optional<std::uint32_t> width);

// Why no thumbnail `width` pixels wide is drawn of a frame of these dimensions:
// they are unknown (0), the frame has more than kMaxFramePixels, or the
// thumbnail would (a frame far taller than wide). None when it may be drawn.
std::optional<std::string> thumbnail_refusal(std::uint32_t frame_width, std::uint32_t frame_height,
                                             std::uint32_t width);

// render_thumbnail_png once the probe's dimensions pass thumbnail_refusal, so that
// no frame beyond the limit is ever decoded; a refusal fails as "缩略图生成失败: "
// and the reason.
Result<std::string, FfmpegError> render_probed_thumbnail(const FfmpegPaths& paths, const std::filesystem::path& input,
                                                         const VideoProbe& probe, float seconds, std::uint32_t width);

}  // namespace pelmora::core::media
