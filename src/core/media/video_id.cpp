/*
 * Makes ids from the clock and one atomic counter shared by all threads.
 */
#include "core/media/video_id.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "utils/system/clock.hpp"

namespace pelmora::core::media {

std::string new_video_id() {
  static std::atomic<std::uint64_t> last{0};
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
  const std::uint64_t ms = since_epoch > 0 ? static_cast<std::uint64_t>(since_epoch) : 0;
  std::uint64_t previous = last.load();
  std::uint64_t next = 0;
  do {
    // A failed exchange reloads previous, so next is computed afresh. With last at 1000 and the
    // clock at 1000 or 990, the id is 1001.
    next = std::max(ms, previous + 1);
  } while (!last.compare_exchange_weak(previous, next));
  return "video_" + std::to_string(next);
}

}  // namespace pelmora::core::media
