#include "core/media/video_info.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "core/media/ffmpeg.hpp"
#include "core/media/media_input.hpp"
#include "core/media/media_texts.hpp"
#include "core/media/probes.hpp"
#include "core/media/thumbnail.hpp"
#include "core/media/video_id.hpp"
#include "utils/log/logger.hpp"
#include "utils/log/stderr_line.hpp"
#include "utils/system/parallel_indices.hpp"
#include "utils/system/thread_priority.hpp"
#include "utils/text/base64.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::core::media {
namespace fs = std::filesystem;
namespace {

std::uint64_t size_or_zero(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

std::string display_name(const std::string& path) {
  auto name = path_file_name(path);
  return name && is_valid_utf8(*name) ? *name : "unknown";
}

}  // namespace

namespace {

// Everything but the id, which the caller gives once the record stands. `tools`: none
// when FFmpeg was not found, which fails the record after the file's own checks.
Result<VideoInfo> describe_video(const std::string& path, const std::optional<FfmpegPaths>& tools) {
  if (auto readable = check_media_input(path); !readable) return err(readable.error().text());
  if (!is_supported_video_format(path)) return err("不支持的视频格式");
  if (!tools) return err(FfmpegError::not_available().text());
  auto probe = probe_video_info(*tools, path);
  if (!probe) return err(probe.error().text());

  VideoInfo info;
  info.size_bytes = size_or_zero(path);
  info.name = display_name(path);
  // A record without a thumbnail still stands; the log tells why it has none.
  if (auto png = render_probed_thumbnail(*tools, path, *probe, kThumbnailSeconds, kThumbnailWidth))
    info.thumbnail = to_base64(*png);
  else
    log::warn("未生成缩略图 {}: {}", path, png.error().text());
  info.path = path;
  info.duration_ms = probe->duration_ms;
  info.duration_str = format_duration(probe->duration_ms);
  info.size_str = format_file_size(info.size_bytes);
  info.width = probe->width;
  info.height = probe->height;
  return info;
}

}  // namespace

Result<VideoInfo> read_video_info(const std::string& path) {
  PELMORA_TRY(VideoInfo info, describe_video(path, locate_ffmpeg()));
  info.id = new_video_id();
  return info;
}

namespace {

// One of the reader's slots, held while a file is read.
class Slot {
 public:
  explicit Slot(std::counting_semaphore<>& slots) : slots_(slots) { slots_.acquire(); }
  ~Slot() { slots_.release(); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  std::counting_semaphore<>& slots_;
};

}  // namespace

std::size_t background_readers() { return std::max<std::size_t>(1, usable_processors() - 1); }

VideoReader::VideoReader(std::size_t at_once, FfmpegPresence::Check check)
    : presence_(std::move(check)),
      at_once_(std::max<std::size_t>(1, at_once)),
      slots_(static_cast<std::ptrdiff_t>(at_once_)) {}

Result<std::vector<VideoInfo>> VideoReader::read_videos_info(const std::vector<std::string>& paths) {
  PELMORA_TRY(FfmpegPaths tools, presence_.tools());
  // Each file waits on its own FFprobe and FFmpeg runs, so several are read at once,
  // on threads of their own: a lowered priority cannot be raised again.
  std::vector<std::optional<Result<VideoInfo>>> described(paths.size());
  std::exception_ptr failure;
  std::jthread([&] {
    lower_this_thread_priority();
    try {
      run_for_each_index(paths.size(), at_once_, [&](std::size_t i) {
        Slot slot(slots_);
        described[i] = describe_video(paths[i], tools);
      });
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  if (failure) std::rethrow_exception(failure);
  std::vector<VideoInfo> infos;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Result<VideoInfo>& info = *described[i];
    if (info) {
      info->id = new_video_id();  // in the order of the paths, as one after another would give them
      infos.push_back(std::move(*info));
    } else {
      print_error_line("获取视频信息失败 " + paths[i] + ": " + info.error());
    }
  }
  if (infos.size() < paths.size()) presence_.forget();  // a failed run may mean FFmpeg went away
  return infos;
}

}  // namespace pelmora::core::media
