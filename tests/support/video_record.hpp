#pragma once
// A local video's record as the page sends it to transcribe_videos_batch.
#include <cstdint>
#include <filesystem>
#include <string>

#include "utils/json/json.hpp"

namespace pelmora::testing {

// Every field the command reads; the name is the id with ".mp4", the rest placeholders.
inline Json video_record(const std::string& id, const std::filesystem::path& path, std::uint64_t duration_ms = 0) {
  return Json{{"id", id},
              {"path", path.string()},
              {"name", id + ".mp4"},
              {"duration_ms", duration_ms},
              {"duration_str", "00:00"},
              {"size_bytes", 1},
              {"size_str", "1 B"},
              {"width", 64},
              {"height", 48}};
}

}  // namespace pelmora::testing
