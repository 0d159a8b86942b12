// download_videos_batch over 100 requests with no pause, against loopback
// stand-ins for the platform and the local service, next to the same requests
// sent directly with the HTTP client: what the command adds on top of the wire.
#include <benchmark/benchmark.h>

#include <iostream>

#include "commands/register_all.hpp"
#include "core/dataservices/mcp_client.hpp"
#include "core/links/data_service_settings.hpp"
#include "run_recorder.hpp"
#include "scratch_dir.hpp"
#include "support/call_command.hpp"
#include "support/platform_stand_in.hpp"
#include "utils/net/http_client.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora {
namespace {

constexpr int kRequests = 100;

// The platform redirects each share link to its video page; the local service
// resolves it at once and "writes" every file.
struct Fixture {
  testing::PlatformStandIn platform;
  testing::StandIn service;
  Json tasks = Json::array();

  Fixture() {
    platform.start();
    // The handler captures this, so the fixture must stay at one address; fixture() keeps it in a
    // static and hands out a reference. Every link resolves to video "1", whichever was asked for.
    service.server().Get("/parse", [this](auto&, auto& res) {
      res.set_content(R"({"status":"success","data":{"title":"t","download_url":")" + platform.video_url("1") +
                          R"(","author":"a","video_id":"1"}})",
                      "application/json");
    });
    // Answers success without touching the disk, so file writing weighs on neither side of the
    // comparison.
    service.server().Post("/download",
                          [](auto&, auto& res) { res.set_content(R"({"status":"success"})", "application/json"); });
    service.start();
    core::links::DataServiceSettings data_services;
    data_services.platform_web_base = platform.base_url();
    data_services.platform_ies_base = platform.base_url();
    data_services.local_service_base = service.base_url();
    install_settings(data_services);
    // A zero interval takes out the pause between requests, which would otherwise swamp the
    // overhead being measured.
    core::dataservices::write_mcp_config({.request_interval_ms = 0});
    for (int i = 0; i < kRequests; ++i) {
      // Ids run from 7000 to 7099, so each task has its own link and output path.
      const std::string id = std::to_string(7000 + i);
      tasks.push_back(Json{{"id", id},
                           {"url", platform.share_link(id)},
                           {"output_path", (bench::scratch_dir() / (id + ".mp4")).string()},
                           {"filename", id + ".mp4"}});
    }
  }
};

// Built on first use and shared by both benchmarks, so they work through the same tasks against
// the same servers.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void DownloadBatchCommand(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto answer = testing::call_command(commands::command_table(), "download_videos_batch",
                                        Json{{"tasks", f.tasks}});
    // A batch that finishes only some of its tasks would look fast, so anything but 100 completed
    // marks the run as failed.
    if (!answer || (*answer)["completed"] != kRequests) state.SkipWithError("the batch did not complete");
  }
  // Counts tasks rather than batches, so the reported rate is per video.
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(DownloadBatchCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// The share link followed to its video page, the local /parse and /download.
void SameRequestsDirectly(benchmark::State& state) {
  Fixture& f = fixture();
  // Read once before the loop, so looking up settings is not part of the direct time.
  auto data_services = current_settings<core::links::DataServiceSettings>();
  for (auto _ : state) {
    for (const auto& task : f.tasks) {
      http::Request share;
      share.url = task["url"].get<std::string>();
      share.follow_redirects = true;
      share.headers_only = true;
      http::Request parse;
      // The page address travels inside a query string, so it is percent-encoded to keep its own
      // punctuation from being read as part of the outer URL.
      parse.url = data_services->local_service_base +
                  "/parse?link=" + http::url_encode(f.platform.base_url() + "/video/" + task["id"].get<std::string>());
      http::Request download;
      download.method = "POST";
      download.url = data_services->local_service_base + "/download";
      download.headers = {{"Content-Type", "application/json"}};
      download.body = dump_json(Json{{"path", task["output_path"]}, {"url", f.platform.video_url("1")}});
      // Sent strictly one after another, three per task, which makes 300 requests per iteration.
      for (auto* request : {&share, &parse, &download}) {
        auto reply = http::perform(*request);
        if (!reply || !reply->success()) state.SkipWithError("a direct request failed");
        benchmark::DoNotOptimize(reply);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(SameRequestsDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  const auto* command = runs.find("DownloadBatchCommand");
  const auto* direct = runs.find("SameRequestsDirectly");
  // The part above 1 is the command's own cost: 120 ms against 100 ms prints 1.2, the limit of the
  // goal.
  if (command && direct)
    std::cout << "download_videos_batch / direct requests: "
              << command->GetAdjustedRealTime() / direct->GetAdjustedRealTime() << " (goal <= 1.2)\n";
  std::error_code ec;
  std::filesystem::remove_all(pelmora::bench::scratch_dir(), ec);
  return 0;
}
