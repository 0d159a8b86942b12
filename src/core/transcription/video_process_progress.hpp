#pragma once
// One step of a video's processing as the page shows it ("video-process-progress").
// Media work reports these through a callback; the command that started it emits them.
#include <functional>
#include <optional>
#include <string>

namespace pelmora::core::transcription {

struct VideoProcessProgress {
  std::string video_id;
  std::string stage;      // one of the stage names below
  float progress = 0.0f;  // within the stage, 0 to 1
  std::optional<std::string> message;
  // The transcript, on "completed" only: the page shows each text as its video ends.
  std::optional<std::string> text = std::nullopt;
};

namespace stage {
inline constexpr const char* kExtractingAudio = "extracting_audio";
inline constexpr const char* kTranscribing = "transcribing";
inline constexpr const char* kCompleted = "completed";
inline constexpr const char* kFailed = "failed";
}  // namespace stage

using VideoProgressReport = std::function<void(const VideoProcessProgress&)>;

// An audio extraction's two steps: its start and, after a success, its end.
inline VideoProcessProgress extraction_started(const std::string& video_id) {
  return {video_id, stage::kExtractingAudio, 0.0f, "正在提取音频..."};
}
inline VideoProcessProgress extraction_done(const std::string& video_id) {
  return {video_id, stage::kExtractingAudio, 1.0f, "音频提取完成"};
}

}  // namespace pelmora::core::transcription
