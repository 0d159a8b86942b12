/*
 * Names, makes and re-checks the private folder for video work, turning the file helpers' errors
 * into VideoError. Preparation looks for FFmpeg first, so no folder is made when the tool is
 * absent.
 */
#include "core/media/work_folder.hpp"

#include <string_view>

#include "core/media/ffmpeg.hpp"
#include "utils/files/private_files.hpp"

namespace pelmora::core::media {
namespace fs = std::filesystem;
namespace {

// Shared by the path query and the preparation, so that both mean the same folder.
constexpr std::string_view kWorkFolderBase = "pelmora";

}  // namespace

Result<fs::path> work_folder_path() { return private_temp_folder_path(kWorkFolderBase); }

Result<fs::path, VideoError> prepare_work_folder() {
  if (!locate_ffmpeg())
    return err(VideoError{VideoError::Kind::FfmpegUnavailable, FfmpegError::not_available().text()});
  // Per user and private: another user cannot plant links where FFmpeg overwrites files.
  auto folder = private_temp_folder(kWorkFolderBase);
  if (!folder) return err(VideoError{VideoError::Kind::Io, folder.error()});
  return std::move(*folder);
}

Result<void, VideoError> check_work_folder(const fs::path& folder) {
  if (auto checked = check_private_folder(folder); !checked)
    return err(VideoError{VideoError::Kind::Io, checked.error()});
  return {};
}

}  // namespace pelmora::core::media
