#pragma once
// Finding and running FFmpeg and FFprobe, and which files count as videos.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.hpp"
#include "utils/system/process.hpp"

namespace pelmora::core::media {

struct FfmpegPaths {
  std::filesystem::path ffmpeg;
  std::filesystem::path ffprobe;
};

struct FfmpegError {
  enum class Kind { NotAvailable, CommandFailed, OutputParse, FileNotFound, NotRegularFile };
  Kind kind;
  std::string detail;

  static FfmpegError not_available() { return {Kind::NotAvailable, {}}; }
  static FfmpegError command_failed(std::string d) { return {Kind::CommandFailed, std::move(d)}; }
  static FfmpegError output_parse(std::string d) { return {Kind::OutputParse, std::move(d)}; }
  static FfmpegError file_not_found(std::string d) { return {Kind::FileNotFound, std::move(d)}; }
  static FfmpegError not_regular_file(std::string d) { return {Kind::NotRegularFile, std::move(d)}; }
  std::string text() const;
};

// Beside the executable, then the development folders relative to the working
// folder, then the search path. Nothing when no FFmpeg is found.
std::optional<FfmpegPaths> locate_ffmpeg();
// The same search with the executable's folder given (nothing: skip that step).
std::optional<FfmpegPaths> locate_ffmpeg_from(const std::optional<std::filesystem::path>& exe_dir);

// True when `ffmpeg -version` starts and exits with 0.
bool ffmpeg_runs(const std::filesystem::path& ffmpeg);

bool is_supported_video_format(const std::filesystem::path& path);

// The file name of a path as the extension rules see it: trailing separators and
// "." components do not count; ".." and a bare root have none.
std::optional<std::string> path_file_name(const std::string& path);
// The text after the last "." of a file name; none for "..", no dot, or a sole leading dot.
std::optional<std::string> file_name_extension(const std::string& name);

// The last line of a failed run's standard error, "未知错误" when there is none.
std::string last_error_line(std::string_view err_bytes);

// A file path as an FFmpeg or FFprobe argument. A relative path is led by "./"
// so that a name such as "-report" or "http:x" is read as a file, never as an
// option or a protocol; other paths are passed as they are.
std::string media_path_argument(const std::filesystem::path& path);

// One FFmpeg or FFprobe run: arguments one by one, empty input, output captured,
// within `limits` (core/media/run_limits). A cancel ends the program. Error: the
// system's text when the program cannot be started, kProcessCancelledText after
// a cancel, the limit's text past a limit.
Result<ProcessOutput> run_media_tool(const std::filesystem::path& program, std::vector<std::string> args,
                                     const CancelFlag* cancel = nullptr, const ProcessLimits& limits = {});

}  // namespace pelmora::core::media
