// transcribe_videos_batch over eight tiny clips against a speech service
// stand-in that answers each recognition after a fixed 500 ms: the wall time
// at limits 2 and 4 over the time at limit 1 shows how far the runs overlap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "app/data_layer.hpp"
#include "commands/register_all.hpp"
#include "core/services/service_settings.hpp"
#include "run_recorder.hpp"
#include "support/call_command.hpp"
#include "support/media_clips.hpp"
#include "support/stand_in.hpp"
#include "support/temp_home.hpp"
#include "support/video_record.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
constexpr int kVideos = 8;
// With one recognition per video, limit 1 waits at least 8 x 500 = 4000 ms, while four at a time
// could finish in two waves, about 1000 ms.
constexpr auto kRecognitionTime = std::chrono::milliseconds(500);

// Members are built in declaration order and destroyed in reverse, so the temporary home exists
// before the service and outlives it.
struct Fixture {
  testing::TempHome home;
  testing::StandIn service;
  Json videos = Json::array();

  Fixture() {
    // The route is in place before the server starts, and the port is read only after that.
    service.server().Post("/transcribe", [](auto&, auto& res) {
      std::this_thread::sleep_for(kRecognitionTime);
      // Two server-sent events, each closed by a blank line: the result, then the end marker.
      res.set_content("data: {\"status\":\"success\",\"text\":\"t\",\"duration_ms\":1}\n\ndata: [DONE]\n\n",
                      "text/event-stream");
    });
    service.start();
    core::services::ServiceSettings ports;
    ports.speech_service_port = static_cast<std::uint16_t>(service.port());
    install_settings(ports);
    if (!app::init_data_layer()) std::abort();
    testing::write_file(home.root() / "models" / "asr" / "sense-voice" / "tokens.txt", "placeholder");
    testing::write_file(home.root() / "models" / "asr" / "sense-voice" / "model.onnx", "placeholder");
    const fs::path clip = home.dir() / "clip.mp4";
    testing::make_test_clip(clip, 0.3);
    for (int i = 0; i < kVideos; ++i) {
      // The ids differ although all eight records point at the same clip.
      const std::string id = "video_" + std::to_string(i);
      videos.push_back(testing::video_record(id, clip, 300));
    }
  }
};

// Built on first use, before the caller's timed loop begins, and shared by all three limits.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BatchAtLimit(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto answer = testing::call_command(commands::command_table(), "transcribe_videos_batch",
                                        Json{{"videos", f.videos}, {"maxConcurrent", state.range(0)}});
    if (!answer || (*answer)["completed"] != kVideos) state.SkipWithError("the batch did not complete");
  }
  state.SetItemsProcessed(state.iterations() * kVideos);
}
// Wall time is what counts here, since a sleeping thread uses next to no processor time.
BENCHMARK(BatchAtLimit)->Arg(1)->Arg(2)->Arg(4)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  const auto* one = runs.find("BatchAtLimit/1");
  for (const char* name : {"BatchAtLimit/2", "BatchAtLimit/4"}) {
    const auto* other = runs.find(name);
    // Below 1 means faster than limit 1: 1000 ms over 4000 ms would print 0.25. A run that was
    // filtered out prints nothing.
    if (one && other)
      std::cout << name << " / BatchAtLimit/1: " << other->GetAdjustedRealTime() / one->GetAdjustedRealTime()
                << "\n";
  }
  return 0;
}
