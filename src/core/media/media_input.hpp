#pragma once
// What FFmpeg and FFprobe are given to read: only a regular file. A FIFO would
// keep them waiting for a writer and a device such as /dev/zero would feed them
// without end, so both are refused before any program starts.
#include <filesystem>

#include "core/media/ffmpeg.hpp"
#include "utils/result.hpp"

namespace pelmora::core::media {

// Nothing at the path (a link followed): FileNotFound; a FIFO, a device, a socket
// or a folder: NotRegularFile. Both carry the path as given.
Result<void, FfmpegError> check_media_input(const std::filesystem::path& input);

}  // namespace pelmora::core::media
