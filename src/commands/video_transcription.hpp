#pragma once
// transcribe_video and transcribe_videos_batch: local videos to transcripts,
// each video recorded as a task and followed by "video-process-progress".
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

void register_video_transcription_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
