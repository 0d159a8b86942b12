/*
 * Locates the FFmpeg and FFprobe programs, runs them, and supplies the path and error-text helpers
 * their callers share. The search tries file locations first and starts a program only when those
 * yield nothing, taking the first match. FFmpeg is required for a result, whereas FFprobe falls
 * back to a guessed path. Running goes through run_media_tool, which hands the arguments to
 * run_process as a list.
 */
#include "core/media/ffmpeg.hpp"

#include <array>
#include <system_error>

#include "utils/files/entry_exists.hpp"
#include "utils/files/file_read.hpp"
#include "utils/files/known_folders.hpp"
#include "utils/log/logger.hpp"
#include "utils/text/text.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::core::media {
namespace fs = std::filesystem;
namespace {

// Development candidates relative to the working folder, in search order.
constexpr std::array kFfmpegDevCandidates = {
    "resources/ffmpeg/ffmpeg", "tools/ffmpeg/ffmpeg", "tools/ffmpeg",
    "../tools/ffmpeg/ffmpeg",  "../tools/ffmpeg",     "../../tools/ffmpeg/ffmpeg",
};
// Searched separately from the FFmpeg list, so the two programs can come from different folders.
constexpr std::array kFfprobeDevCandidates = {
    "resources/ffmpeg/ffprobe", "tools/ffmpeg/ffprobe",       "tools/ffprobe",
    "../tools/ffmpeg/ffprobe",  "../../tools/ffmpeg/ffprobe",
};

// Resolving gives an absolute path that outlives a change of working folder; if that fails, the
// relative candidate is kept.
fs::path canonical_or_as_written(const char* candidate) {
  std::error_code ec;
  auto resolved = fs::canonical(candidate, ec);
  return ec ? fs::path(candidate) : resolved;
}

// Tests the name by running it, which costs a process start; both searches therefore leave it
// until last.
bool search_path_has(const char* program) {
  auto run = run_media_tool(program, {"-version"});
  return run && run->success();
}

std::optional<fs::path> find_ffmpeg(const std::optional<fs::path>& exe_dir) {
  if (exe_dir) {
    struct Bundled {
      fs::path path;
      const char* label;
    };
    // The order is the priority: a copy under resources wins over the other two places beside the
    // executable.
    for (const auto& c : {Bundled{*exe_dir / "resources" / "ffmpeg" / "ffmpeg", "使用打包的 FFmpeg (resources): "},
                          Bundled{*exe_dir / "ffmpeg" / "ffmpeg", "使用打包的 FFmpeg: "},
                          Bundled{*exe_dir / "ffmpeg", "使用 FFmpeg: "}}) {
      if (entry_exists(c.path)) {
        log::info("{}{}", c.label, c.path.string());
        return c.path;
      }
    }
  }
  for (const char* candidate : kFfmpegDevCandidates) {
    if (entry_exists(candidate)) {
      log::info("使用开发模式 FFmpeg: {}", candidate);
      return canonical_or_as_written(candidate);
    }
  }
  if (search_path_has("ffmpeg")) {
    log::info("使用系统 PATH 中的 FFmpeg");
    // The bare name is kept, so each later run looks it up on the search path again.
    return fs::path("ffmpeg");
  }
  return std::nullopt;
}

fs::path find_ffprobe(const std::optional<fs::path>& exe_dir, const fs::path& ffmpeg) {
  if (exe_dir) {
    for (const auto& c :
         {*exe_dir / "resources" / "ffmpeg" / "ffprobe", *exe_dir / "ffmpeg" / "ffprobe", *exe_dir / "ffprobe"}) {
      if (entry_exists(c)) return c;
    }
  }
  for (const char* candidate : kFfprobeDevCandidates) {
    if (entry_exists(candidate)) return canonical_or_as_written(candidate);
  }
  if (search_path_has("ffprobe")) return fs::path("ffprobe");
  // Assumed beside FFmpeg; a wrong guess shows up as a failed run later.
  fs::path guess = ffmpeg;
  // Only the last component changes: "/opt/tools/ffmpeg" becomes "/opt/tools/ffprobe", and a bare
  // "ffmpeg" becomes "ffprobe".
  guess.replace_filename("ffprobe");
  return guess;
}

}  // namespace

std::string FfmpegError::text() const {
  switch (kind) {
    case Kind::NotAvailable: return "FFmpeg 不可用: 请确保 FFmpeg 已安装或位于 tools 目录";
    case Kind::CommandFailed: return "命令执行失败: " + detail;
    case Kind::OutputParse: return "输出解析失败: " + detail;
    case Kind::FileNotFound: return "文件不存在: " + detail;
    case Kind::NotRegularFile: return std::string(kNotRegularFileText) + ": " + detail;
  }
  // Reached only for a kind outside the listed values.
  return detail;
}

std::optional<FfmpegPaths> locate_ffmpeg() {
  std::optional<fs::path> exe_dir;
  // When the executable's path is unknown, exe_dir stays empty and the search starts with the
  // development folders.
  if (auto exe = executable_path(); exe && exe->has_parent_path()) exe_dir = exe->parent_path();
  return locate_ffmpeg_from(exe_dir);
}

std::optional<FfmpegPaths> locate_ffmpeg_from(const std::optional<fs::path>& exe_dir) {
  auto ffmpeg = find_ffmpeg(exe_dir);
  if (!ffmpeg) return std::nullopt;
  // FFprobe's search needs the FFmpeg path for its fallback, so FFmpeg must be found first.
  return FfmpegPaths{*ffmpeg, find_ffprobe(exe_dir, *ffmpeg)};
}

bool ffmpeg_runs(const fs::path& ffmpeg) {
  auto run = run_media_tool(ffmpeg, {"-version"});
  return run && run->success();
}

std::string media_path_argument(const fs::path& path) {
  std::string text = path.string();
  // A leading '/' or '.' already rules out reading the text as an option. Empty text stays empty,
  // since "./" would name the working folder.
  if (text.empty() || text.front() == '/' || text.front() == '.') return text;
  return "./" + text;
}

Result<ProcessOutput> run_media_tool(const fs::path& program, std::vector<std::string> args, const CancelFlag* cancel,
                                     const ProcessLimits& limits) {
  return run_process(ProcessSpec{program.string(), std::move(args), std::nullopt, {}}, cancel, limits);
}

std::optional<std::string> path_file_name(const std::string& path) {
  std::string_view rest = path;
  // Works from the end of the path. For "a/b/./" the trailing slash is cut, the component "." is
  // skipped with rest becoming "a/b", and the next round returns "b". For "/" nothing remains
  // after the cut, so there is no name.
  while (!rest.empty()) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.empty()) break;
    auto slash = rest.rfind('/');
    std::string_view component = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (component == "..") return std::nullopt;
    if (component != ".") return std::string(component);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(0, slash);
  }
  return std::nullopt;
}

std::optional<std::string> file_name_extension(const std::string& name) {
  if (name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  // A dot at position 0 marks a hidden file, so ".mp4" has no extension. "a.tar.mp4" gives "mp4",
  // and "clip." gives an empty extension rather than none.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool is_supported_video_format(const fs::path& path) {
  auto name = path_file_name(path.string());
  if (!name) return false;
  auto ext = file_name_extension(*name);
  // Invalid UTF-8 is refused before the text reaches unicode_lower. Lowering makes the match
  // ignore case, so "Clip.MP4" is accepted by its name alone; the file is not opened.
  if (!ext || !is_valid_utf8(*ext)) return false;
  std::string lower = unicode_lower(*ext);
  for (const char* supported : {"mp4", "mov", "avi", "mkv", "webm"})
    if (lower == supported) return true;
  return false;
}

std::string last_error_line(std::string_view err_bytes) {
  // Standard error can hold arbitrary bytes, for instance from file names, so it is made valid
  // UTF-8 before it goes into an error text.
  std::string text = utf8_lossy(err_bytes);
  auto lines = split_lines(text);
  return lines.empty() ? std::string("未知错误") : std::string(lines.back());
}

}  // namespace pelmora::core::media
