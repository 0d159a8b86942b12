/*
 * Works from byte counts alone and keeps no state between chunks.
 */
#include "models/download_progress.hpp"

namespace pelmora::models {

bool chunk_is_reported(std::uint64_t downloaded, std::uint64_t total, std::size_t chunk_size) {
  // The remainder is the distance past the last multiple, so a smaller one than the chunk means
  // this chunk got there. With chunks of 8,192, a count of 110,000 leaves 7,600 and is reported;
  // 118,192 leaves 15,792 and is not.
  return downloaded == total || downloaded % kProgressStepBytes < chunk_size;
}

float download_fraction(std::uint64_t downloaded, std::uint64_t total) {
  if (total == 0) return 0.0f;
  return static_cast<float>(downloaded) / static_cast<float>(total);
}

}  // namespace pelmora::models
