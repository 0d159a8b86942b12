#pragma once
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// extract_zaliqo_content: a parsed video's transcript, recorded as a
// video_transcription task that cancel_task stops and pause_task holds between
// the download, the audio extraction and the transcription.
void register_content_extraction_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
