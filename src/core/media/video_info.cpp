#include "core/media/video_info.hpp"

#include <filesystem>
#include <system_error>

#include "core/media/media_texts.hpp"
#include "core/media/video_id.hpp"
#include "core/media/video_processor.hpp"
#include "utils/base64.hpp"
#include "utils/entry_exists.hpp"
#include "utils/ffmpeg.hpp"
#include "utils/stderr_line.hpp"
#include "utils/utf8.hpp"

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

Result<VideoInfo> read_video_info(const std::string& path) {
  if (!entry_exists(path)) return err("文件不存在: " + path);
  if (!is_supported_video_format(path)) return err("不支持的视频格式");
  auto tools = locate_ffmpeg();
  if (!tools) return err(FfmpegError::not_available().text());
  auto probe = probe_video_info(*tools, path);
  if (!probe) return err(probe.error().text());

  VideoInfo info;
  info.size_bytes = size_or_zero(path);
  info.name = display_name(path);
  if (auto png = render_thumbnail_png(*tools, path, kThumbnailSeconds, kThumbnailWidth))
    info.thumbnail = to_base64(*png);
  info.id = new_video_id();
  info.path = path;
  info.duration_ms = probe->duration_ms;
  info.duration_str = format_duration(probe->duration_ms);
  info.size_str = format_file_size(info.size_bytes);
  info.width = probe->width;
  info.height = probe->height;
  return info;
}

Result<std::vector<VideoInfo>> read_videos_info(const std::vector<std::string>& paths) {
  auto tools = locate_ffmpeg();
  if (!tools)
    return err(with_download_address("FFmpeg 不可用: " + FfmpegError::not_available().text() +
                                     "。请确保系统已安装 FFmpeg 并添加到 PATH 环境变量中。"));
  if (!ffmpeg_runs(tools->ffmpeg))
    return err(with_download_address("FFmpeg 不可用: 请确保系统已安装 FFmpeg 并添加到 PATH 环境变量中。"));
  std::vector<VideoInfo> infos;
  for (const std::string& path : paths) {
    auto info = read_video_info(path);
    if (info)
      infos.push_back(std::move(*info));
    else
      print_error_line("获取视频信息失败 " + path + ": " + info.error());
  }
  return infos;
}

}  // namespace pelmora::core::media
