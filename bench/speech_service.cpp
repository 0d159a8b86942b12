// The speech service (real sherpa-onnx library, a generated model of a real
// encoder's cost, tests/models/make_sense_voice_model.py bench) on a 60 s
// recording against the same library and model called directly on the whole
// file (bench/support/bare_sherpa_recognise.py): what the service's windows,
// recogniser process and HTTP add (goal: at most 1.05x). Then its peak memory,
// the service and its recogniser together, for 10 and 60 minutes of audio
// (goal: flat, a ratio near 1).
#include "support/speech_service.hpp"

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

#include "core/services/service_secret.hpp"
#include "run_recorder.hpp"
#include "support/coded_speech.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/system/process.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
constexpr int kRuns = 5;
constexpr int kThreads = 2;  // what the service is asked for, and the bare call uses

// `minutes` of the test sentence spoken over and over, as a WAV file.
fs::path recording(const fs::path& folder, double minutes) {
  const auto sentence = testing::coded_slots("你好世界。今天天气很好。语音识别123。");
  std::vector<int> slots;
  while (testing::coded_duration_ms(slots.size() + sentence.size()) <= minutes * 60'000)
    slots.insert(slots.end(), sentence.begin(), sentence.end());
  const fs::path wav = folder / (std::to_string(static_cast<int>(minutes * 60)) + "s.wav");
  testing::write_wav(wav, testing::coded_samples(slots));
  return wav;
}

struct Fixture {
  testing::TempHome home;
  fs::path models = home.dir() / "models" / "asr";
  fs::path minute;

  Fixture() {
    if (!core::services::service_secret()) std::abort();
    testing::install_speech_test_model(models, PELMORA_BENCH_SPEECH_MODEL_DIR);
    minute = recording(home.dir(), 1.0);
  }
  SortedJson request(const fs::path& wav) const {
    return SortedJson{
        {"audio_path", wav.string()}, {"language", "auto"}, {"num_threads", kThreads}, {"use_gpu", false}};
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void ServiceOn60s(benchmark::State& state) {
  Fixture& f = fixture();
  testing::SpeechService service(f.models);
  service.transcribe(f.request(f.minute));  // loads the model
  for (auto _ : state) {
    auto events = service.transcribe(f.request(f.minute));
    if (events.size() < 2 || events[events.size() - 2].value("status", "") != "success")
      state.SkipWithError("the service did not recognise the recording");
  }
}
BENCHMARK(ServiceOn60s)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

void BareLibraryOn60s(benchmark::State& state) {
  Fixture& f = fixture();
  // One process: the model loads once, the first recognition warms up, the rest are timed.
  auto run = run_process(
      ProcessSpec{"/usr/bin/python3",
                  {std::string(PELMORA_SOURCE_DIR) + "/bench/support/bare_sherpa_recognise.py",
                   std::string(PELMORA_BUILD_DIR) + "/resources/zq-mcp", (f.models / "sense-voice").string(),
                   f.minute.string(), std::to_string(kRuns + 1), std::to_string(kThreads)},
                  std::nullopt,
                  {}});
  std::vector<double> seconds;
  if (run && run->success()) {
    std::istringstream lines(run->out);
    for (double s; lines >> s;) seconds.push_back(s);
  }
  if (seconds.size() != kRuns + 1) {
    state.SkipWithError("the bare call failed");
    for (auto _ : state) {
    }
    return;
  }
  std::size_t next = 1;
  for (auto _ : state) state.SetIterationTime(seconds[next++]);
}
BENCHMARK(BareLibraryOn60s)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseManualTime();

void PeakMemoryForMinutes(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path wav = recording(f.home.dir(), static_cast<double>(state.range(0)));
  for (auto _ : state) {
    testing::SpeechService service(f.models);
    auto events = service.transcribe(f.request(wav));
    auto worker = service.worker();
    if (!worker || events.size() < 2 || events[events.size() - 2].value("status", "") != "success") {
      state.SkipWithError("the service did not recognise the recording");
      continue;
    }
    const auto peak = testing::peak_rss_bytes(service.pid()) + testing::peak_rss_bytes(*worker);
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  }
  fs::remove(wav);
}
BENCHMARK(PeakMemoryForMinutes)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  const auto* service = runs.find("ServiceOn60s");
  const auto* bare = runs.find("BareLibraryOn60s");
  if (service && bare)
    std::cout << "ServiceOn60s / BareLibraryOn60s: " << service->GetAdjustedRealTime() / bare->GetAdjustedRealTime()
              << " (goal: at most 1.05)\n";
  const auto* ten = runs.find("PeakMemoryForMinutes/10");
  const auto* sixty = runs.find("PeakMemoryForMinutes/60");
  if (ten && sixty)
    std::cout << "peak memory, 60 min / 10 min: "
              << sixty->counters.at("peak_MiB").value / ten->counters.at("peak_MiB").value << " ("
              << ten->counters.at("peak_MiB").value << " MiB and " << sixty->counters.at("peak_MiB").value
              << " MiB; goal: flat)\n";
  return 0;
}
