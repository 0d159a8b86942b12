// read_videos_info (get_videos_info) on eight crafted files, each a 16000x16000
// frame in a few hundred KB, against the same call on eight ordinary clips. It
// prints the peak memory of this process and the FFmpeg and FFprobe runs it
// starts, summed as the kernel shares it out (PSS). Goal: under 300 MiB, and a
// time of the same order as the ordinary clips'.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/media/ffmpeg.hpp"
#include "core/media/video_info.hpp"
#include "run_recorder.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using pelmora::bench::scratch_dir;
constexpr std::size_t kFiles = 8;

fs::path make(const std::string& name, const std::vector<std::string>& source) {
  fs::path path = scratch_dir() / name;
  std::vector<std::string> args{"-loglevel", "error", "-y"};
  args.insert(args.end(), source.begin(), source.end());
  args.push_back(path.string());
  auto made = pelmora::core::media::run_media_tool("/usr/bin/ffmpeg", args);
  if (!made || !made->success()) std::abort();
  return path;
}

const fs::path& huge_file() {
  static const fs::path path = make("huge.mov", {"-f", "lavfi", "-i", "color=c=gray:size=16000x16000:rate=1",
                                                 "-frames:v", "1", "-pix_fmt", "gray", "-c:v", "png", "-f", "mov"});
  return path;
}

const fs::path& ordinary_file() {
  static const fs::path path =
      make("clip.mp4", {"-f", "lavfi", "-i", "testsrc=duration=3:size=1280x720:rate=25", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=3", "-shortest", "-c:v", "mpeg4", "-c:a", "aac"});
  return path;
}

// The PSS of one process in KiB; 0 once it is gone.
long pss_kib(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  return 0;
}

// This process and its children (each thread's list), summed.
long tree_pss_kib() {
  long total = pss_kib("self");
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream children(task.path() / "children");
    std::string pid;
    while (children >> pid) total += pss_kib(pid);
  }
  return total;
}

// Samples the tree every few milliseconds while it lives; keeps the peak.
class PeakSampler {
 public:
  PeakSampler()
      : thread_([this] {
          while (!stop_) {
            long now = tree_pss_kib();
            if (now > peak_) peak_ = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~PeakSampler() {
    stop_ = true;
    thread_.join();
  }
  long peak_kib() const { return peak_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  std::thread thread_;
};

long huge_peak_kib = 0;

void read_eight(benchmark::State& state, const fs::path& file, long* peak) {
  const std::vector<std::string> paths(kFiles, file.string());
  pelmora::core::media::VideoReader reader;  // as the command keeps it
  for (auto _ : state) {
    PeakSampler sampler;
    auto infos = reader.read_videos_info(paths);
    if (!infos || infos->size() != kFiles) state.SkipWithError("read_videos_info failed");
    benchmark::DoNotOptimize(infos);
    if (peak && sampler.peak_kib() > *peak) *peak = sampler.peak_kib();
  }
  state.counters["peak_MiB"] = peak ? static_cast<double>(*peak) / 1024.0 : 0.0;
}

void ReadVideosInfoOfEightHugeFrames(benchmark::State& state) { read_eight(state, huge_file(), &huge_peak_kib); }
BENCHMARK(ReadVideosInfoOfEightHugeFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ReadVideosInfoOfEightClips(benchmark::State& state) { read_eight(state, ordinary_file(), nullptr); }
BENCHMARK(ReadVideosInfoOfEightClips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Made before any timing starts; the huge frame's making costs a gigabyte for a moment.
  huge_file();
  ordinary_file();
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  const auto* huge = runs.find("ReadVideosInfoOfEightHugeFrames");
  const auto* clips = runs.find("ReadVideosInfoOfEightClips");
  if (huge)
    std::cout << "get_videos_info of " << kFiles << " 16000x16000 frames: peak memory (this process and its runs, PSS) "
              << huge_peak_kib / 1024 << " MiB (goal < 300)\n";
  if (huge && clips)
    std::cout << "its time / the time of " << kFiles
              << " 1280x720 clips: " << huge->GetAdjustedRealTime() / clips->GetAdjustedRealTime() << "\n";
  std::error_code ec;
  fs::remove_all(scratch_dir(), ec);
  return 0;
}
