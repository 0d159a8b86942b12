/*
 * Checks the display texts for durations and file sizes and the ids given to new videos. The text
 * tests are tables of exact strings; the id tests install a manual clock, which lets them predict
 * each number, and end by installing a default Clock in its place.
 */
#include "core/media/media_texts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/media/video_id.hpp"
#include "support/manual_clock.hpp"
#include "utils/system/clock.hpp"

namespace pelmora::core::media {
namespace {

TEST(MediaTexts, DurationIsMinutesBelowAnHourThenUnboundedHours) {
  // Part seconds are cut off. 3'725'000 ms is 3725 s, or 1 h, 2 min and 5 s.
  const struct {
    std::uint64_t ms;
    const char* text;
  } cases[] = {
      {0, "00:00"},
      {999, "00:00"},
      {59'999, "00:59"},
      {65'000, "01:05"},
      {3'599'999, "59:59"},
      {3'600'000, "01:00:00"},
      {3'725'000, "01:02:05"},
      {86'400'000, "24:00:00"},
      {360'000'000, "100:00:00"},
      {UINT64_MAX, "5124095576030:25:51"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_duration(c.ms), c.text) << c.ms;
}

TEST(MediaTexts, SizeHasTwoDecimalsWithExactTiesToEven) {
  // The unit is chosen before rounding: 1'048'575 bytes is still below 1 MB, so it rounds to
  // 1024.00 KB. GB is the largest unit.
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {512, "512 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1152, "1.12 KB"},  // 1.125 exactly: the even neighbour
      {1408, "1.38 KB"},  // 1.375 exactly: the even neighbour
      {1536, "1.50 KB"},
      {1'048'575, "1024.00 KB"},
      {1'048'576, "1.00 MB"},
      {1ULL << 30, "1.00 GB"},
      {UINT64_MAX, "17179869184.00 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_file_size(c.bytes), c.text) << c.bytes;
}

// The counter is process-wide, so each case freezes the clock past every id made before.
TEST(VideoIds, FollowTheClockAndStayStrictlyIncreasingWithinAMillisecond) {
  const SystemTime frozen = testing::utc_time(2100, 1, 1);
  testing::ManualClock clock(frozen);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(frozen.time_since_epoch()).count();
  EXPECT_EQ(new_video_id(), "video_" + std::to_string(ms));
  EXPECT_EQ(new_video_id(), "video_" + std::to_string(ms + 1));
  EXPECT_EQ(new_video_id(), "video_" + std::to_string(ms + 2));

  clock.set(frozen + std::chrono::milliseconds(10));
  EXPECT_EQ(new_video_id(), "video_" + std::to_string(ms + 10));
  clock.set(frozen);  // the clock set back: still after the last id
  EXPECT_EQ(new_video_id(), "video_" + std::to_string(ms + 11));
  // The extra 999 microseconds do not reach a full millisecond and are dropped.
  clock.set(frozen + std::chrono::seconds(1) + std::chrono::microseconds(999));
  EXPECT_EQ(new_video_id(), "video_" + std::to_string(ms + 1000));
  install_clock(Clock{});
}

TEST(VideoIds, ThreadsNeverShareAnId) {
  // The clock stands still, so all threads compete for ids from the same millisecond.
  testing::ManualClock clock(testing::utc_time(2200, 1, 1));
  std::set<std::string> ids;
  std::mutex mutex;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        std::string id = new_video_id();
        // The lock covers only the set, so calls of new_video_id can overlap.
        std::lock_guard lock(mutex);
        ids.insert(std::move(id));
      }
    });
  for (auto& thread : threads) thread.join();
  // A set drops duplicates, so 4 * 500 entries remain only if no id was repeated.
  EXPECT_EQ(ids.size(), 2000u);
  install_clock(Clock{});
}

}  // namespace
}  // namespace pelmora::core::media
