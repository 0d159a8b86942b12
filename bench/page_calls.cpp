// The page's calls in the real app, under Xvfb:
// - `get_settings` from the page while 300 slow calls (a model-server check against
//   a server that never answers) are in flight, against the same call when idle;
// - the longest stall of the window's thread while a 2.5 MB call (160,000 keys) is
//   read, and while a `greet` with a 60 MiB name is read and answered: the
//   driver's window-state requests, answered on that thread, are timed back to
//   back until the call has been answered.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/desktop_session.hpp"
#include "support/silent_listener.hpp"
#include "support/temp_home.hpp"

namespace {

using pelmora::Json;
using namespace pelmora::testing;

struct Session {
  TempHome home;
  VirtualDisplay display;
  SessionBus bus;
  SilentListener model_server;
  std::unique_ptr<ShellProcess> app;
};
Session* session = nullptr;

std::string with_value(std::string body, const std::string& name, const std::string& value) {
  body.replace(body.find(name), name.size(), value);
  return body;
}

constexpr const char* kMedianGetSettings = R"JS(
  const times = [];
  for (let i = 0; i < COUNT; i++) {
    const start = performance.now();
    await window.__PELMORA__.invoke("get_settings");
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
)JS";

double idle_ms = 0;
double busy_ms = 0;
double longest_stall_ms = 0;
double quiet_stall_ms = 0;
double large_stall_ms = 0;

void BM_GetSettingsIdle(benchmark::State& state) {
  for (auto _ : state) {
    idle_ms = session->app->eval(with_value(kMedianGetSettings, "COUNT", "50")).get<double>();
    state.SetIterationTime(idle_ms / 1000);
  }
}

void BM_GetSettingsWith300SlowCallsInFlight(benchmark::State& state) {
  for (auto _ : state) {
    session->app->eval(R"JS(
      window.slow = [];
      for (let i = 0; i < 300; i++) window.slow.push(window.__PELMORA__.invoke("check_lm_studio"));
    )JS");
    busy_ms = session->app->eval(with_value(kMedianGetSettings, "COUNT", "50")).get<double>();
    state.SetIterationTime(busy_ms / 1000);
    // Let the slow calls end before anything else is measured.
    session->model_server.close();
    session->app->eval("await Promise.allSettled(window.slow);");
  }
}

// The longest round trip of back-to-back window-state requests, until the page says `until_done`.
double longest_round_trip_ms(const std::string& until_done) {
  double longest = 0;
  for (int i = 0; i < 2000; ++i) {
    const auto start = std::chrono::steady_clock::now();
    session->app->request(Json{{"window", "main"}});
    longest =
        std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (i % 20 == 19 && session->app->eval(until_done) == true) break;
  }
  return longest;
}

void BM_WindowThreadWhileA2_5MBCallIsRead(benchmark::State& state) {
  for (auto _ : state) {
    session->app->eval(R"JS(
      window.wide = { name: "x" };
      for (let i = 0; i < 160000; i++) window.wide["key" + i] = i;
      window.wideDone = false;
    )JS");
    quiet_stall_ms = longest_round_trip_ms("return true;");
    session->app->eval(R"JS(
      window.__PELMORA__.invoke("greet", window.wide).then(() => { window.wideDone = true; });
    )JS");
    longest_stall_ms = longest_round_trip_ms("return window.wideDone;");
    state.SetIterationTime(longest_stall_ms / 1000);
  }
}

void BM_WindowThreadWhileA60MiBGreetIsReadAndAnswered(benchmark::State& state) {
  for (auto _ : state) {
    session->app->eval(R"JS(
      window.large = { name: "x".repeat(60 * 1024 * 1024) };
      window.largeDone = false;
    )JS");
    session->app->eval(R"JS(
      window.__PELMORA__.invoke("greet", window.large).then(() => { window.largeDone = true; });
    )JS");
    large_stall_ms = longest_round_trip_ms("return window.largeDone;");
    session->app->eval("window.large = null;");
    state.SetIterationTime(large_stall_ms / 1000);
  }
}

BENCHMARK(BM_GetSettingsIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetSettingsWith300SlowCallsInFlight)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowThreadWhileA2_5MBCallIsRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowThreadWhileA60MiBGreetIsReadAndAnswered)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Session local;
  session = &local;
  local.app = std::make_unique<ShellProcess>(local.display.name(), local.bus.address());
  // The settings answer once the data layer is up; the model-server address is the silent one.
  local.app->eval(R"JS(
    for (let i = 0; i < 500; i++) {
      try { await window.__PELMORA__.invoke("get_settings"); break; } catch (e) { await new Promise((r) => setTimeout(r, 20)); }
    }
  )JS");
  local.app->eval(with_value(R"JS(await window.__PELMORA__.invoke("update_ai_settings", { settings: {
    provider: "lmstudio", kesmia_api_key: null, openai_api_key: null, deepseek_api_key: null,
    lm_studio_url: "http://127.0.0.1:PORT" } });)JS",
                             "PORT", std::to_string(local.model_server.port())));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (idle_ms > 0 && busy_ms > 0)
    std::printf(
        "get_settings from the page (median of 50): %.2f ms with 300 slow calls in flight, %.2f ms idle, "
        "ratio %.2f (goal <= 2)\n",
        busy_ms, idle_ms, busy_ms / idle_ms);
  if (longest_stall_ms > 0)
    std::printf("longest window-thread stall while a 2.5 MB call is read: %.1f ms (goal < 50; %.1f ms without it)\n",
                longest_stall_ms, quiet_stall_ms);
  if (large_stall_ms > 0)
    std::printf("longest window-thread stall while a 60 MiB greet is read and answered: %.1f ms (goal < 50)\n",
                large_stall_ms);
  return 0;
}
