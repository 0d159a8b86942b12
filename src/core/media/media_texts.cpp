/*
 * Formats durations and byte counts for display, using integer division for times and correctly
 * rounded decimals for sizes.
 */
#include "core/media/media_texts.hpp"

#include <fmt/format.h>

#include <charconv>

namespace pelmora::core::media {

std::string format_duration(std::uint64_t duration_ms) {
  // Part seconds are dropped, not rounded: 59999 ms reads "00:59". For 3725000 ms there are 3725
  // seconds, giving 1 hour, 2 minutes and 5 seconds, "01:02:05".
  const std::uint64_t seconds = duration_ms / 1000;
  const std::uint64_t minutes = seconds % 3600 / 60;
  const std::uint64_t hours = duration_ms / 3'600'000;
  if (hours == 0) return fmt::format("{:02}:{:02}", minutes, seconds % 60);
  return fmt::format("{:02}:{:02}:{:02}", hours, minutes, seconds % 60);
}

std::string format_file_size(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kMiB = kKiB * 1024;
  constexpr std::uint64_t kGiB = kMiB * 1024;
  if (bytes < kKiB) return std::to_string(bytes) + " B";
  // The unit is chosen before rounding, so 1048575 bytes reads "1024.00 KB".
  const char* unit = bytes < kMiB ? " KB" : bytes < kGiB ? " MB" : " GB";
  const std::uint64_t scale = bytes < kMiB ? kKiB : bytes < kGiB ? kMiB : kGiB;
  // to_chars rounds the exact binary value, so 1.125 (1152 B) is a true tie and goes to 1.12.
  char text[64];
  // The largest 64-bit size gives 17179869184.00, well within the buffer. to_chars writes no
  // terminator, hence the string built from the range.
  auto end = std::to_chars(text, text + sizeof text, static_cast<double>(bytes) / static_cast<double>(scale),
                           std::chars_format::fixed, 2)
                 .ptr;
  return std::string(text, end) + unit;
}

}  // namespace pelmora::core::media
