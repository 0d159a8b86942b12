#pragma once
// How a video's duration and a file's size read on the page and in the exports.
#include <cstdint>
#include <string>

namespace pelmora::core::media {

// "MM:SS" below one hour, "HH:MM:SS" from one hour on (hours unbounded: "100:00:00").
std::string format_duration(std::uint64_t duration_ms);

// "1023 B", "1.12 KB", "1.00 MB", "2.00 GB": two decimals, an exact tie to the even digit.
std::string format_file_size(std::uint64_t bytes);

}  // namespace pelmora::core::media
