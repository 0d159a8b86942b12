// transcribe_videos_batch of eight one-minute clips through the real speech
// service (the real sherpa-onnx library; the tests' tone alphabet with a heavy
// encoder, make_sense_voice_model.py bench at PELMORA_BENCH_BATCH_MODEL_WIDTH, so
// that recognition outweighs the extractions), the whole program on four
// processors. For each thread setting (gpu_threads 1 and 4): the wall time at
// limit 1 over the time at limit 4 (goal: at least 2.5) and the peak memory of
// the service and its recogniser at limit 4 over limit 1 (goal: at most 1.5).
#include <sched.h>

#include <benchmark/benchmark.h>

#include <iostream>

#include "app/data_layer.hpp"
#include "commands/register_all.hpp"
#include "core/services/service_secret.hpp"
#include "core/services/service_settings.hpp"
#include "data/config_manager.hpp"
#include "run_recorder.hpp"
#include "support/call_command.hpp"
#include "support/coded_speech.hpp"
#include "support/media_clips.hpp"
#include "support/speech_service.hpp"
#include "support/temp_home.hpp"
#include "support/video_record.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
constexpr int kVideos = 8;
constexpr int kProcessors = 4;
const std::string kSentence = "你好世界。今天天气很好。语音识别123。";

// This process and all it starts (the service, its recogniser, FFmpeg) run on
// the first four processors it may use; answers how many it got.
int keep_to_four_processors() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  cpu_set_t four;
  CPU_ZERO(&four);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < kProcessors; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &four), ++taken;
  return sched_setaffinity(0, sizeof four, &four) == 0 ? taken : 0;
}

struct Fixture {
  testing::TempHome home;
  fs::path models = home.root() / "models" / "asr";
  fs::path warm_up = home.dir() / "warm-up.wav";
  Json videos = Json::array();

  Fixture() {
    if (!core::services::service_secret() || !app::init_data_layer()) std::abort();
    testing::install_speech_test_model(models, PELMORA_BENCH_BATCH_MODEL_DIR);
    testing::write_coded_wav(warm_up, "你好");
    std::string minute;
    for (std::size_t slots = 0, each = testing::coded_slots(kSentence).size();
         testing::coded_duration_ms(slots) < 60'000; slots += each)
      minute += kSentence;
    const fs::path clip = home.dir() / "minute.mp4";
    testing::make_coded_clip(clip, minute);
    for (int i = 0; i < kVideos; ++i) videos.push_back(testing::video_record("video_" + std::to_string(i), clip));
  }

  void use_threads(std::uint32_t threads) {
    auto manager = data::config_manager();
    auto settings = manager->settings_snapshot();
    settings.gpu_threads = threads;
    manager->replace_settings(settings);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Arguments: the batch's limit, the thread setting. A new service for each, so
// that its peak memory is this run's.
void BatchAtLimit(benchmark::State& state) {
  Fixture& f = fixture();
  const auto threads = static_cast<std::uint32_t>(state.range(1));
  f.use_threads(threads);
  testing::SpeechService service(f.models);
  core::services::ServiceSettings ports;
  ports.speech_service_port = static_cast<std::uint16_t>(service.port());
  install_settings(ports);
  service.transcribe(SortedJson{{"audio_path", f.warm_up.string()},
                                {"language", "auto"},
                                {"num_threads", threads},
                                {"use_gpu", false}});  // loads the model
  for (auto _ : state) {
    auto answer = testing::call_command(commands::command_table(), "transcribe_videos_batch",
                                        Json{{"videos", f.videos}, {"maxConcurrent", state.range(0)}});
    if (!answer || (*answer)["completed"] != kVideos) state.SkipWithError("the batch did not complete");
  }
  auto worker = service.worker();
  if (!worker) {
    state.SkipWithError("the service has no recogniser");
    return;
  }
  const auto peak = testing::peak_rss_bytes(service.pid()) + testing::peak_rss_bytes(*worker);
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BatchAtLimit)
    ->ArgsProduct({{1, 4}, {1, 4}})
    ->ArgNames({"limit", "threads"})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  const int processors = pelmora::keep_to_four_processors();
  std::cout << "on " << processors << " processors\n";
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  for (const char* threads : {"1", "4"}) {
    const auto* one = runs.find(std::string("BatchAtLimit/limit:1/threads:") + threads);
    const auto* four = runs.find(std::string("BatchAtLimit/limit:4/threads:") + threads);
    if (!one || !four) continue;
    const double one_mib = one->counters.at("peak_MiB").value;
    const double four_mib = four->counters.at("peak_MiB").value;
    std::cout << "gpu_threads " << threads << ": limit 1 / limit 4 time: "
              << one->GetAdjustedRealTime() / four->GetAdjustedRealTime() << " (goal: at least 2.5); "
              << "peak memory limit 4 / limit 1: " << four_mib / one_mib << " (" << one_mib << " MiB and " << four_mib
              << " MiB; goal: at most 1.5)\n";
  }
  return 0;
}
