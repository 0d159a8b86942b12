#pragma once
// FFmpeg found and known to run, kept for the calls that follow: each call that
// lists local videos would otherwise start `ffmpeg -version` (and, for tools on
// the search path, two more runs) before its own work.
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/media/ffmpeg.hpp"
#include "utils/result.hpp"

namespace pelmora::core::media {

// Where the FFmpeg-missing texts send the user.
inline constexpr const char* kFfmpegDownloadAddress = "https://ffmpeg.org/download.html";

// The look-up and `ffmpeg -version`; error: the user's text, with where to get FFmpeg.
Result<FfmpegPaths> check_ffmpeg();

// Checks once per run of the app, and again only after a failure: a check that
// failed keeps nothing, and forget() drops what a check found once a run of the
// tools went wrong. A look-up holds for the search path and working folder it ran
// under; a change of either checks again. Calls at the same time share one check.
class FfmpegPresence {
 public:
  using Check = std::function<Result<FfmpegPaths>()>;
  explicit FfmpegPresence(Check check = check_ffmpeg);

  Result<FfmpegPaths> tools();
  void forget();

 private:
  Check check_;
  std::mutex mutex_;
  struct Found {
    std::string looked_up_under;  // the search path and the working folder
    FfmpegPaths paths;
  };
  std::optional<Found> found_;
};

}  // namespace pelmora::core::media
