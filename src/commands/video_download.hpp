#pragma once
// download_video and download_videos_batch: share links to files through the
// local service, each download recorded as a task and followed by
// "video-download-progress".
#include "ipc/dispatcher.hpp"
#include "ipc/records/download_records.hpp"

namespace pelmora::commands {

// Sends "video-download-progress"; a failed delivery is ignored.
void emit_video_download_progress(const ipc::VideoDownloadProgress& progress);

void register_video_download_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
