/*
 * Checks that FFmpeg can be found and started, and caches the paths under the conditions they were
 * found in. tools() compares the current search path and working folder with the cached ones and
 * runs the check again when they differ or nothing is stored.
 */
#include "core/media/ffmpeg_presence.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pelmora::core::media {
namespace {

std::string with_download_address(const std::string& text) { return text + "\n\n下载地址: " + kFfmpegDownloadAddress; }

// What the look-up depends on besides the executable's own folder.
std::string look_up_inputs() {
  // getenv returns null for an unset variable, and building a string from null is undefined.
  const char* path = std::getenv("PATH");
  std::error_code ec;
  return std::string(path ? path : "") + '\n' + std::filesystem::current_path(ec).string();
}

}  // namespace

Result<FfmpegPaths> check_ffmpeg() {
  auto tools = locate_ffmpeg();
  if (!tools)
    return err(with_download_address("FFmpeg 不可用: " + FfmpegError::not_available().text() +
                                     "。请确保系统已安装 FFmpeg 并添加到 PATH 环境变量中。"));
  if (!ffmpeg_runs(tools->ffmpeg))
    return err(with_download_address("FFmpeg 不可用: 请确保系统已安装 FFmpeg 并添加到 PATH 环境变量中。"));
  return *tools;
}

FfmpegPresence::FfmpegPresence(Check check) : check_(std::move(check)) {}

Result<FfmpegPaths> FfmpegPresence::tools() {
  const std::string inputs = look_up_inputs();
  // Held during the check itself, so later callers wait and reuse its result. The check must not
  // call tools() or forget() on this object, as the mutex is not recursive.
  std::lock_guard lock(mutex_);
  if (found_ && found_->looked_up_under == inputs) return found_->paths;
  // Dropped before the new check, so a failure leaves no outdated paths behind.
  found_.reset();
  PELMORA_TRY(FfmpegPaths paths, check_());
  found_ = Found{inputs, paths};
  return paths;
}

void FfmpegPresence::forget() {
  std::lock_guard lock(mutex_);
  found_.reset();
}

}  // namespace pelmora::core::media
