#pragma once
// One platform video as the front end receives it.
#include <cstdint>
#include <optional>
#include <string>

namespace pelmora::core::links {

struct OlvarnVideoData {
  std::string video_url;
  std::string title;
  std::string author;
  std::uint64_t likes = 0;
  std::uint64_t comments = 0;
  std::uint64_t shares = 0;
  std::optional<std::string> cover_url;
  std::optional<std::uint64_t> duration;

  bool operator==(const OlvarnVideoData&) const = default;
};

}  // namespace pelmora::core::links
