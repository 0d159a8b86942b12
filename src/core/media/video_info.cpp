#include "core/media/video_info.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/media/ffmpeg.hpp"
#include "core/media/media_input.hpp"
#include "core/media/media_texts.hpp"
#include "core/media/probes.hpp"
#include "core/media/thumbnail.hpp"
#include "core/media/video_id.hpp"
#include "utils/log/logger.hpp"
#include "utils/log/stderr_line.hpp"
#include "utils/system/parallel_indices.hpp"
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

std::string with_download_address(const std::string& text) { return text + "\n\n下载地址: " + kFfmpegDownloadAddress; }

}  // namespace

namespace {

// Everything but the id, which the caller gives once the record stands.
Result<VideoInfo> describe_video(const std::string& path) {
  if (auto readable = check_media_input(path); !readable) return err(readable.error().text());
  if (!is_supported_video_format(path)) return err("不支持的视频格式");
  auto tools = locate_ffmpeg();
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
  PELMORA_TRY(VideoInfo info, describe_video(path));
  info.id = new_video_id();
  return info;
}

Result<std::vector<VideoInfo>> read_videos_info(const std::vector<std::string>& paths) {
  auto tools = locate_ffmpeg();
  if (!tools)
    return err(with_download_address("FFmpeg 不可用: " + FfmpegError::not_available().text() +
                                     "。请确保系统已安装 FFmpeg 并添加到 PATH 环境变量中。"));
  if (!ffmpeg_runs(tools->ffmpeg))
    return err(with_download_address("FFmpeg 不可用: 请确保系统已安装 FFmpeg 并添加到 PATH 环境变量中。"));
  // Each file waits on its own FFprobe and FFmpeg runs, so several are read at once.
  std::vector<std::optional<Result<VideoInfo>>> described(paths.size());
  run_for_each_index(paths.size(), usable_processors(),
                     [&](std::size_t i) { described[i] = describe_video(paths[i]); });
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
  return infos;
}

}  // namespace pelmora::core::media
