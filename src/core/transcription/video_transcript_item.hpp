#pragma once
// One video's transcription outcome: what the batch transcription answers and
// what the TXT and DOCX exports take.
#include <cstdint>
#include <optional>
#include <string>

namespace pelmora::core::transcription {

struct VideoTranscriptItem {
  std::string video_id;
  std::string video_name;
  std::optional<std::string> transcript;  // none when the video failed
  std::optional<std::string> error;       // none when it succeeded
  std::uint64_t duration_ms = 0;          // the speech service's duration; 0 for a failure
};

}  // namespace pelmora::core::transcription
