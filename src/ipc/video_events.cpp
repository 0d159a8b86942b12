#include "ipc/video_events.hpp"

#include "ipc/records/media_records.hpp"

namespace pelmora::ipc {

void emit_video_process_progress(AppHandle& app, const core::media::VideoProcessProgress& progress) {
  try {
    app.emit("video-process-progress", to_json(progress));
  } catch (...) {
    // The work that reports goes on whether or not the page heard it.
  }
}

}  // namespace pelmora::ipc
