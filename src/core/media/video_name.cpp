/*
 * Cuts at either separator on every platform: "C:\a/b.mp4" gives "b.mp4".
 */
#include "core/media/video_name.hpp"

namespace pelmora::core::media {

std::string video_name_from_path(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace pelmora::core::media
