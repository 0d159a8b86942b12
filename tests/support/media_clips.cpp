#include "support/media_clips.hpp"

#include <stdexcept>

#include "support/coded_speech.hpp"
#include "utils/system/process.hpp"

namespace pelmora::testing {
namespace {

// A program that cannot start reports the launch error; one that ran and failed reports its own
// stderr, which -loglevel error keeps to the errors.
void run_or_throw(const std::string& program, std::vector<std::string> args) {
  auto run = run_process(ProcessSpec{program, std::move(args), std::nullopt, {}});
  if (!run) throw std::runtime_error("cannot start " + program + ": " + run.error());
  if (!run->success()) throw std::runtime_error(program + " failed: " + run->err);
}

}  // namespace

void make_test_clip(const std::filesystem::path& path, double seconds) {
  std::string d = std::to_string(seconds);
  run_or_throw(
      "/usr/bin/ffmpeg",
      {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=" + d + ":size=160x120:rate=10", "-f",
       "lavfi", "-i", "sine=frequency=440:duration=" + d, "-shortest", "-c:v", "mpeg4", "-c:a", "aac", path.string()});
}

void make_picture_only_clip(const std::filesystem::path& path, double seconds) {
  run_or_throw("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=duration=" + std::to_string(seconds) + ":size=160x120:rate=10", "-c:v",
                                   "mpeg4", path.string()});
}

// Gray takes one byte per pixel, so 20000 x 10000 decodes to 200,000,000 bytes while the flat
// colour packs small. -f mov sets the container whatever the file's extension.
void make_flat_frame_clip(const std::filesystem::path& path, unsigned width, unsigned height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  run_or_throw("/usr/bin/ffmpeg",
               {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:size=" + size + ":rate=1", "-frames:v",
                "1", "-pix_fmt", "gray", "-c:v", "png", "-f", "mov", path.string()});
}

void make_sound_only_clip(const std::filesystem::path& path, double seconds) {
  run_or_throw("/usr/bin/ffmpeg",
               {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=" + std::to_string(seconds), "-c:a", "aac", "-f", "mp4", path.string()});
}

// No format is given, so ffmpeg takes it from the extension: `path` should end in .wav.
void make_tone_wav(const std::filesystem::path& path, double seconds) {
  run_or_throw("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "sine=frequency=440:duration=" + std::to_string(seconds), path.string()});
}

void make_coded_clip(const std::filesystem::path& path, const std::string& text) {
  auto speech = path;
  // Appended, not replaced: "a.mp4" gets "a.mp4.speech.wav" beside it, so the two names cannot
  // clash.
  speech += ".speech.wav";
  write_coded_wav(speech, text);
  // The colour source has no end of its own; -shortest stops the clip when the speech does.
  run_or_throw("/usr/bin/ffmpeg",
               {"-loglevel", "error", "-y", "-i", speech.string(), "-f", "lavfi", "-i",
                "color=c=blue:size=64x48:rate=5", "-shortest", "-c:v", "mpeg4", "-c:a", "aac", path.string()});
  std::filesystem::remove(speech);
}

}  // namespace pelmora::testing
