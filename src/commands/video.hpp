#pragma once
// IPC handlers of media processing and export.
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// All of them, one group after the other.
void register_video_commands(ipc::Dispatcher& dispatcher);

// Local video files: format check, information, audio, thumbnail, temporary files.
void register_local_video_commands(ipc::Dispatcher& dispatcher);
// The TXT and DOCX transcript reports.
void register_transcript_export_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
