// The page's call path against plain HTTP: 1,000 invoke("greet") through the app's
// bridge against 1,000 fetches of the same answer from a loopback HTTP server this
// program starts, in the same page of the real app, five rounds each;
// prints the ratio of the medians (goal: at most 1.0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/desktop_session.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_home.hpp"

namespace {

using pelmora::Json;
using namespace pelmora::testing;

constexpr int kCalls = 1000;

struct Session {
  VirtualDisplay display;
  LoopbackServer server;
  std::unique_ptr<ShellProcess> app;
};
Session* session = nullptr;
std::vector<double> invoke_ms, fetch_ms;

// The page times `kCalls` awaited calls made one after the other.
double time_in_page(const std::string& call) {
  const std::string body = "const call = () => " + call +
                           "; await call(); const start = performance.now(); for (let i = 0; i < " +
                           std::to_string(kCalls) + "; i++) await call(); return performance.now() - start;";
  return session->app->eval(body).get<double>();
}

void run(benchmark::State& state, const std::string& call, std::vector<double>& samples) {
  for (auto _ : state) {
    const double ms = time_in_page(call);
    state.SetIterationTime(ms / 1000.0);
    samples.push_back(ms);
  }
  state.counters["calls"] = kCalls;
}

void BM_InvokeGreet(benchmark::State& state) {
  run(state, R"JS(window.__PELMORA__.invoke("greet", { name: "小明" }))JS", invoke_ms);
}
void BM_LoopbackFetch(benchmark::State& state) {
  run(state,
      "fetch(\"" + session->server.base_url() +
          R"JS(/greet", { method: "POST", body: JSON.stringify({ name: "小明" }) }).then((r) => r.json()))JS",
      fetch_ms);
}

BENCHMARK(BM_InvokeGreet)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopbackFetch)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  TempHome home;
  Session local;
  session = &local;
  // The same answer the command gives, with the header the page needs to read it.
  local.server.server().Post("/greet", [](const httplib::Request& request, httplib::Response& response) {
    const Json args = Json::parse(request.body, nullptr, false);
    const std::string name = args.is_object() ? args.value("name", "") : "";
    response.set_header("Access-Control-Allow-Origin", "pelmora://localhost");
    response.set_content(pelmora::dump_json(Json("你好，" + name + "！欢迎使用Pelmora！")), "application/json");
  });
  local.server.start();
  local.app = std::make_unique<ShellProcess>(local.display.name(), "");
  // Both paths answer the page before any round is timed.
  local.app->eval(R"JS(await window.__PELMORA__.invoke("greet", { name: "x" });)JS");

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double invoke = median(invoke_ms), fetch = median(fetch_ms);
  if (invoke > 0 && fetch > 0)
    std::printf("1,000 calls (median of rounds): invoke %.0f ms, loopback fetch %.0f ms, ratio %.2f (goal 1.00)\n",
                invoke, fetch, invoke / fetch);
  local.app.reset();
  return 0;
}
