// Start-up of the real app against a bare WebKitGTK window showing a trivial page,
// in the same run: time from process start to the first paint of the page, and
// memory as PSS summed over the process and its WebKit child processes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop_session.hpp"
#include "support/reference_window.hpp"
#include "support/temp_home.hpp"

namespace {

using pelmora::Json;
using namespace pelmora::testing;

// The app's page has painted once its shell shows the start view (not the loader,
// not the view's loading spinner) and two frames have been drawn.
constexpr const char* kShellPainted = R"JS(
  while (!document.querySelector("nav") || document.querySelector("[data-view-loading]"))
    await new Promise((r) => setTimeout(r, 5));
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
)JS";

struct Session {
  VirtualDisplay display;
  SessionBus bus;
};
Session* session = nullptr;

struct Sample {
  double seconds = 0;
  double pss_mib = 0;
};
std::vector<Sample> app_samples;
std::vector<Sample> reference_samples;

std::set<pid_t> with_descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, ppid)
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the command may hold spaces, so read after the last ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parents.emplace_back(static_cast<pid_t>(std::stol(name)), ppid);
  }
  std::set<pid_t> found{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parents)
      if (found.count(ppid) && found.insert(pid).second) grew = true;
  }
  return found;
}

double pss_mib(pid_t root) {
  double kib = 0;
  for (pid_t pid : with_descendants(root)) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
      if (line.rfind("Pss:", 0) == 0) {
        kib += std::stod(line.substr(4));
        break;
      }
  }
  return kib / 1024.0;
}

Sample start_app() {
  const auto start = std::chrono::steady_clock::now();
  ShellProcess app(session->display.name(), session->bus.address());
  app.eval(kShellPainted);
  Sample sample;
  sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sample.pss_mib = pss_mib(app.pid());
  return sample;
}

Sample start_reference() {
  auto env = gui_environment(session->display.name(), session->bus.address());
  const auto start = std::chrono::steady_clock::now();
  TestChild window(TestChild::Options{
      {"/proc/self/exe", "--reference-window"}, env, true, true, std::filesystem::path("/dev/null"), false});
  auto line = window.read_line(false, 120);
  if (!line || *line != "painted") throw std::runtime_error("the reference window did not paint");
  Sample sample;
  sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sample.pss_mib = pss_mib(window.pid());
  window.close_stdin();
  window.wait(30);
  return sample;
}

void run(benchmark::State& state, Sample (*start)(), std::vector<Sample>& samples) {
  for (auto _ : state) {
    Sample sample = start();
    state.SetIterationTime(sample.seconds);
    samples.push_back(sample);
  }
  double pss = 0;
  for (const auto& s : samples) pss += s.pss_mib;
  state.counters["PSS_MiB"] = samples.empty() ? 0 : pss / static_cast<double>(samples.size());
}

void BM_AppToFirstPaint(benchmark::State& state) { run(state, start_app, app_samples); }
void BM_BareWebViewToFirstPaint(benchmark::State& state) { run(state, start_reference, reference_samples); }

BENCHMARK(BM_AppToFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWebViewToFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double median(std::vector<Sample> samples, double Sample::*field) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end(), [&](const Sample& a, const Sample& b) { return a.*field < b.*field; });
  return samples[samples.size() / 2].*field;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--reference-window") == 0) return pelmora::bench::run_reference_window();

  TempHome home;  // one profile for every start: a returning user's start, after one warm-up
  Session local;
  session = &local;
  start_app();
  start_reference();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double app_time = median(app_samples, &Sample::seconds);
  const double bare_time = median(reference_samples, &Sample::seconds);
  const double app_pss = median(app_samples, &Sample::pss_mib);
  const double bare_pss = median(reference_samples, &Sample::pss_mib);
  if (bare_time > 0 && bare_pss > 0) {
    std::printf("start to first paint (median): app %.0f ms, bare web view %.0f ms, ratio %.2f (goal 1.20)\n",
                app_time * 1000, bare_time * 1000, app_time / bare_time);
    std::printf("PSS with WebKit children (median): app %.1f MiB, bare web view %.1f MiB, ratio %.2f (goal 1.15)\n",
                app_pss, bare_pss, app_pss / bare_pss);
  }
  return 0;
}
