// read_video_info on a small clip against the same FFprobe and FFmpeg runs started
// bare, in the same run. Goal: <= 1.1 with FFmpeg beside the executable; with
// FFmpeg only on the search path the look-up adds its "-version" probes (printed).
// Also a VideoReader (get_videos_info) on 50 files against the bare runs of one
// file times the rounds of 50 files over its readers, all processors but one (goal: <= 2).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "core/media/ffmpeg.hpp"
#include "core/media/video_info.hpp"
#include "run_recorder.hpp"
#include "scratch_dir.hpp"
#include "utils/files/known_folders.hpp"
#include "utils/text/base64.hpp"

namespace {

namespace fs = std::filesystem;
using pelmora::bench::scratch_dir;

const fs::path& clip() {
  static const fs::path path = [] {
    fs::path p = scratch_dir() / "clip.mp4";
    auto made = pelmora::core::media::run_media_tool(
        "/usr/bin/ffmpeg",
        {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=3:size=320x240:rate=25", "-f", "lavfi",
         "-i", "sine=frequency=440:duration=3", "-shortest", "-c:v", "mpeg4", "-c:a", "aac", p.string()});
    if (!made || !made->success()) std::abort();
    return p;
  }();
  return path;
}

// Links to the system's FFmpeg and FFprobe in the executable's folder, the first
// place the look-up tries; removed again for the search-path case.
struct ToolsBesideExecutable {
  fs::path dir = pelmora::executable_path()->parent_path();
  bool placed = false;
  void place() {
    std::error_code ec;
    fs::create_symlink("/usr/bin/ffmpeg", dir / "ffmpeg", ec);
    fs::create_symlink("/usr/bin/ffprobe", dir / "ffprobe", ec);
    placed = true;
  }
  void remove() {
    if (!placed) return;
    std::error_code ec;
    fs::remove(dir / "ffmpeg", ec);
    fs::remove(dir / "ffprobe", ec);
    placed = false;
  }
  ~ToolsBesideExecutable() { remove(); }
};
ToolsBesideExecutable beside;

void read_info(benchmark::State& state) {
  for (auto _ : state) {
    auto info = pelmora::core::media::read_video_info(clip().string());
    if (!info || !info->thumbnail) state.SkipWithError("read_video_info failed");
    benchmark::DoNotOptimize(info);
  }
}

void ReadVideoInfoBesideExecutable(benchmark::State& state) {
  beside.place();
  read_info(state);
}
BENCHMARK(ReadVideoInfoBesideExecutable)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void ReadVideoInfoOnSearchPath(benchmark::State& state) {
  beside.remove();
  read_info(state);
}
BENCHMARK(ReadVideoInfoOnSearchPath)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The two runs read_video_info makes, started directly.
void BareProbeAndThumbnail(benchmark::State& state) {
  const std::string input = clip().string();
  for (auto _ : state) {
    auto probe = pelmora::core::media::run_media_tool(
        "/usr/bin/ffprobe",
        {"-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=width,height,codec_name,bit_rate,r_frame_rate:format=duration", "-of", "json", input});
    auto png = pelmora::core::media::run_media_tool(
        "/usr/bin/ffmpeg", {"-filter_threads", "1", "-threads", "1", "-ss", "1", "-i", input, "-vframes", "1", "-f",
                            "image2pipe", "-vcodec", "png", "-threads", "1", "-vf", "scale=320:-1", "-"});
    if (!probe || !png || png->out.empty()) state.SkipWithError("bare runs failed");
    benchmark::DoNotOptimize(probe);
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BareProbeAndThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

constexpr std::size_t kFiles = 50;

std::size_t rounds_over_readers() {
  const std::size_t readers = pelmora::core::media::background_readers();
  return (kFiles + readers - 1) / readers;
}

void ReadVideosInfoOf50(benchmark::State& state) {
  beside.place();
  const std::vector<std::string> paths(kFiles, clip().string());
  pelmora::core::media::VideoReader reader;  // one per run of the app, as the command keeps it
  for (auto _ : state) {
    auto infos = reader.read_videos_info(paths);
    if (!infos || infos->size() != kFiles) state.SkipWithError("read_videos_info failed");
    benchmark::DoNotOptimize(infos);
  }
}
BENCHMARK(ReadVideosInfoOf50)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  clip();  // made before any timing starts
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  beside.remove();
  const auto* bare = runs.find("BareProbeAndThumbnail");
  const auto* near = runs.find("ReadVideoInfoBesideExecutable");
  const auto* path = runs.find("ReadVideoInfoOnSearchPath");
  if (bare && near)
    std::cout << "read_video_info (FFmpeg beside the executable) / bare runs: "
              << near->GetAdjustedRealTime() / bare->GetAdjustedRealTime() << " (goal <= 1.1)\n";
  if (bare && path)
    std::cout << "read_video_info (FFmpeg on the search path) / bare runs: "
              << path->GetAdjustedRealTime() / bare->GetAdjustedRealTime() << "\n";
  if (const auto* many = runs.find("ReadVideosInfoOf50"); many && bare)
    std::cout << "read_videos_info of " << kFiles << " files / (bare runs x " << rounds_over_readers()
              << " rounds over " << pelmora::core::media::background_readers() << " readers): "
              << many->GetAdjustedRealTime() /
                     (bare->GetAdjustedRealTime() * static_cast<double>(rounds_over_readers()))
              << " (goal <= 2)\n";
  std::error_code ec;
  fs::remove_all(scratch_dir(), ec);
  return 0;
}
