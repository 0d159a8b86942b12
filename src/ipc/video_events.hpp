#pragma once
// "video-process-progress": a video's processing step, to every page. Any thread
// may send it; a failed emission is ignored.
#include "core/media/video_process_progress.hpp"
#include "ipc/app_handle.hpp"

namespace pelmora::ipc {

void emit_video_process_progress(AppHandle& app, const core::media::VideoProcessProgress& progress);

}  // namespace pelmora::ipc
