#pragma once
// Client of the local speech-recognition service: one POST of the audio path,
// answered by a stream of server-sent-event lines with progress and the result.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "utils/result.hpp"
#include "utils/system/cancel_flag.hpp"
#include "utils/text/line_splitter.hpp"

namespace pelmora::core::speech {

struct TranscriptionResult {
  std::string text;
  std::string language;
  std::uint64_t duration_ms = 0;
};

using ProgressCallback = std::function<void(float)>;

// Reads the event lines of one reply and keeps the last success message.
class EventStreamReader {
 public:
  explicit EventStreamReader(ProgressCallback progress) : progress_(std::move(progress)) {}

  // False once the stream is decided: "[DONE]", an error message or a bad line.
  bool on_line(std::string_view line);
  // A line longer than any message may be: the stream is unreadable.
  void on_overlong_line();
  bool stopped() const { return stopped_; }
  // The outcome after the stream ended or stopped.
  Result<TranscriptionResult> outcome(const std::string& language) const;

 private:
  ProgressCallback progress_;
  bool stopped_ = false;
  std::optional<std::string> failure_;
  bool success_ = false;
  std::string text_;
  std::string device_;
  std::uint64_t duration_ms_ = 0;
  double rtf_ = 0;
};

std::string transcribe_url();

// Blocking: sends the file's path to the service and reads its reply to the end.
// A cancel closes the connection and answers kCancelledText.
Result<TranscriptionResult> transcribe_with_sidecar(const std::string& language, std::uint64_t num_threads,
                                                    bool use_gpu, const std::filesystem::path& audio_path,
                                                    const ProgressCallback& progress,
                                                    const CancelFlag* cancel = nullptr);

}  // namespace pelmora::core::speech
