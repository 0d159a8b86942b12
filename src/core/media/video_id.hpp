#pragma once
// Ids of local videos. Batch transcription names each WAV file after its video's
// id, so two videos must never share one.
#include <string>

namespace pelmora::core::media {

// "video_" and the shared clock's Unix time in milliseconds; when that would not
// exceed the last id of this process (same millisecond, clock set back), the last plus one.
std::string new_video_id();

}  // namespace pelmora::core::media
