#pragma once
// One platform video to its spoken text: download through the local service into
// the work folder, FFmpeg to a 16 kHz mono WAV file, then the speech engine. Both
// work files are deleted when the call ends, however it ends.
#include <string>

#include "utils/result.hpp"

namespace pelmora::core::media {

// Error: the nested texts of the failing step. Progress lines go to standard error.
Result<std::string> extract_zaliqo_content(const std::string& url, const std::string& filename);

}  // namespace pelmora::core::media
