#include "core/media/thumbnail.hpp"

#include <charconv>
#include <string>
#include <vector>

#include "core/media/media_input.hpp"

namespace pelmora::core::media {
namespace fs = std::filesystem;

Result<std::string, FfmpegError> render_thumbnail_png(const FfmpegPaths& paths, const fs::path& input, float seconds,
                                                      std::optional<std::uint32_t> width) {
  if (auto readable = check_media_input(input); !readable) return err(std::move(readable).error());
  char seek[64];
  auto seek_end = std::to_chars(seek, seek + sizeof seek, seconds, std::chars_format::fixed).ptr;
  std::vector<std::string> args{"-ss",      std::string(seek, seek_end),
                                "-i",       media_path_argument(input),
                                "-vframes", "1",
                                "-f",       "image2pipe",
                                "-vcodec",  "png"};
  if (width) {
    args.push_back("-vf");
    args.push_back("scale=" + std::to_string(*width) + ":-1");
  }
  args.push_back("-");
  auto run = run_media_tool(paths.ffmpeg, std::move(args));
  if (!run) return err(FfmpegError::command_failed(run.error()));
  if (!run->success()) return err(FfmpegError::command_failed("缩略图生成失败: " + last_error_line(run->err)));
  return std::move(run->out);
}

}  // namespace pelmora::core::media
