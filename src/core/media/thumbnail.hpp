#pragma once
// One frame of a video as a PNG picture.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/media/ffmpeg.hpp"
#include "utils/result.hpp"

namespace pelmora::core::media {

// The PNG bytes of one frame at `seconds`, scaled to `width` when given.
Result<std::string, FfmpegError> render_thumbnail_png(const FfmpegPaths& paths, const std::filesystem::path& input,
                                                      float seconds, std::optional<std::uint32_t> width);

}  // namespace pelmora::core::media
