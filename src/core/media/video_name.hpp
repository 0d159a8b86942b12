#pragma once
// The name a video's task shows: what follows the path's last "/" or "\".
#include <string>

namespace pelmora::core::media {

// The whole path when it has no separator; empty when it ends with one.
std::string video_name_from_path(const std::string& path);

}  // namespace pelmora::core::media
