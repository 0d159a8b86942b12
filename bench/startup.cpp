// Start-up of the real app against a bare WebKitGTK window showing a trivial page,
// in the same run: time from process start to the first paint of the page, and
// memory as PSS summed over the process and its child processes (WebKit's, and
// the two Python services). The app starts twice over: as shipped, beside its
// resources, so it starts its two local services; and from a folder without
// them, the page and the window alone.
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
#include "support/eventually.hpp"
#include "support/reference_window.hpp"
#include "support/service_ports.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/net/http_client.hpp"

namespace {

using pelmora::Json;
using namespace pelmora::testing;

// The app's page has painted once its shell shows the start view (not the view's
// loading spinner) and two frames have been drawn. Answers when its document began
// (ms since the epoch) and, from there, the times the document was read and painted.
constexpr const char* kShellPainted = R"JS(
  while (!document.querySelector("nav") || document.querySelector("[data-view-loading]"))
    await new Promise((r) => setTimeout(r, 5));
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return [performance.timeOrigin, performance.timing.domContentLoadedEventEnd - performance.timeOrigin, performance.now()];
)JS";

struct Session {
  VirtualDisplay display;
  SessionBus bus;
};
Session* session = nullptr;

struct Sample {
  double seconds = 0;
  double pss_mib = 0;
  // Where the time went: process start to the document's start, to its read
  // (DOMContentLoaded), to the painted page.
  double to_document_ms = 0;
  double to_read_ms = 0;
  double to_painted_ms = 0;
};

double epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Fills the phases from the page's answer [timeOrigin, DOMContentLoaded, painted].
void note_phases(Sample& sample, double started_epoch_ms, const Json& page) {
  sample.to_document_ms = page[0].get<double>() - started_epoch_ms;
  sample.to_read_ms = sample.to_document_ms + page[1].get<double>();
  sample.to_painted_ms = sample.to_document_ms + page[2].get<double>();
}
std::vector<Sample> app_samples;
std::vector<Sample> services_samples;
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

bool answers(const std::string& url) {
  pelmora::http::Request request;
  request.url = url;
  request.timeout = std::chrono::seconds(2);
  return pelmora::http::perform(request).ok();
}

// Both services listen (link service 38080, speech service 38081).
bool services_listen() { return answers("http://127.0.0.1:38080/health") && answers("http://127.0.0.1:38081/"); }

Sample start_app_from(const std::string& executable, bool services) {
  const double started = epoch_ms();
  const auto start = std::chrono::steady_clock::now();
  ShellProcess app(session->display.name(), session->bus.address(), {}, executable);
  const Json page = app.eval(kShellPainted);
  Sample sample;
  sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  note_phases(sample, started, page);
  // The services' memory counts once they are up and listening.
  if (services && !eventually([&] { return service_processes(app.pid()).size() >= 2 && services_listen(); }))
    throw std::runtime_error("the app did not start its two services:\n" + app.stderr_text());
  sample.pss_mib = pss_mib(app.pid());
  return sample;
}

// From a folder without resources: no services.
Sample start_app() { return start_app_from(PELMORA_SHELL_TEST_EXECUTABLE, false); }

// Beside the build's resources, as installed: with its two services, which end with it.
Sample start_app_with_services() {
  Sample sample = start_app_from(PELMORA_DRIVEN_EXECUTABLE, true);
  wait_until_service_ports_free();
  return sample;
}

Sample start_reference() {
  auto env = gui_environment(session->display.name(), session->bus.address());
  const double started = epoch_ms();
  const auto start = std::chrono::steady_clock::now();
  TestChild window(TestChild::Options{
      {"/proc/self/exe", "--reference-window"}, env, true, true, std::filesystem::path("/dev/null"), false});
  auto line = window.read_line(false, 120);
  if (!line || line->rfind("painted ", 0) != 0) throw std::runtime_error("the reference window did not paint");
  Sample sample;
  sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  note_phases(sample, started, Json::parse(line->substr(8)));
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
void BM_AppWithServicesToFirstPaint(benchmark::State& state) {
  run(state, start_app_with_services, services_samples);
}
void BM_BareWebViewToFirstPaint(benchmark::State& state) { run(state, start_reference, reference_samples); }

BENCHMARK(BM_AppToFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppWithServicesToFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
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
  ServicePortsLock ports;  // the services listen on fixed ports: no test may hold them meanwhile
  Session local;
  session = &local;
  start_app();
  start_app_with_services();
  start_reference();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double bare_time = median(reference_samples, &Sample::seconds);
  const double bare_pss = median(reference_samples, &Sample::pss_mib);
  if (bare_time > 0 && bare_pss > 0) {
    for (const auto& [name, samples] : {std::pair{"app with its services", &services_samples},
                                        std::pair{"app without services", &app_samples}}) {
      const double time = median(*samples, &Sample::seconds);
      const double pss = median(*samples, &Sample::pss_mib);
      std::printf("%s: start to first paint %.0f ms, bare web view %.0f ms, ratio %.2f (goal 1.30); "
                  "PSS %.1f MiB, bare web view %.1f MiB, ratio %.2f (goal 1.30)\n",
                  name, time * 1000, bare_time * 1000, time / bare_time, pss, bare_pss, pss / bare_pss);
    }
  }
  std::printf("phases (medians, ms from process start): document starts / read / painted\n");
  for (const auto& [name, samples] : {std::pair{"app with its services", &services_samples},
                                      std::pair{"app without services", &app_samples},
                                      std::pair{"bare web view", &reference_samples}})
    std::printf("  %-22s %6.0f / %6.0f / %6.0f\n", name, median(*samples, &Sample::to_document_ms),
                median(*samples, &Sample::to_read_ms), median(*samples, &Sample::to_painted_ms));
  return 0;
}
