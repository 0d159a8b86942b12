#pragma once
// download_video and download_videos_batch: share links to files through the
// local service, each download recorded as a task and followed by
// "video-download-progress". Cancelling a task ends the command's downloads
// with "任务已取消"; pausing holds them between steps.
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

void register_video_download_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
