// The model downloader against the curl command-line tool, both fetching the
// same 256 MiB from one loopback server (a child process, so its buffers do not
// count here) into a file in the scratch folder. Both are timed until the file
// is on disk: the downloader flushes its file itself, curl's is flushed after
// it exits. Each runs with no other load, with one busy thread per processor and
// with two. Prints the throughput ratio at each load (goal: at least 1.0) and the
// peak memory growth of this process while the downloader runs (goal: a few MiB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "process_memory.hpp"
#include "run_recorder.hpp"
#include "scratch_dir.hpp"
#include "utils/net/file_download.hpp"
#include "utils/system/parallel_indices.hpp"
#include "utils/system/process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pelmora;
using pelmora::bench::reset_peak;
using pelmora::bench::scratch_dir;
using pelmora::bench::status_kib;

constexpr std::size_t kBytes = std::size_t(256) << 20;

[[noreturn]] void fail(const std::string& what) {
  std::cerr << what << "\n";
  std::exit(1);
}

// A server in a child process that streams kBytes from a 1 MiB pattern.
struct Server {
  pid_t pid = -1;
  int port = 0;

  Server() {
    int fds[2];
    if (::pipe(fds) != 0) fail("pipe failed");
    pid = ::fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
      ::close(fds[0]);
      httplib::Server server;
      server.Get("/model.onnx", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kBytes, "application/octet-stream",
                                 [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                   static const std::string pattern(std::size_t(1) << 20, 'w');
                                   std::size_t n = std::min({length, pattern.size(), kBytes - offset});
                                   return sink.write(pattern.data(), n);
                                 });
      });
      int bound = server.bind_to_any_port("127.0.0.1");
      if (::write(fds[1], &bound, sizeof bound) != sizeof bound) std::_Exit(1);
      ::close(fds[1]);
      server.listen_after_bind();
      std::_Exit(0);
    }
    ::close(fds[1]);
    if (::read(fds[0], &port, sizeof port) != sizeof port || port <= 0) fail("the server did not start");
    ::close(fds[0]);
  }
  ~Server() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/model.onnx"; }
};

Server& server() {
  static Server s;
  return s;
}

// Threads that keep processors busy while they live.
class BusyLoad {
 public:
  explicit BusyLoad(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i)
      threads_.emplace_back([this] {
        std::uint64_t spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(++spin);
      });
  }
  ~BusyLoad() { stop_ = true; }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::jthread> threads_;  // joined after stop_ is set
};

// Busy threads for the benchmark's argument: 0, 1 or 2 per processor.
std::size_t busy_threads(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0)) * usable_processors();
}

long peak_growth_kib = -1;

void Downloader(benchmark::State& state) {
  const fs::path target = scratch_dir() / "downloader" / "model.onnx";
  fs::create_directories(target.parent_path());
  const std::string url = server().url();
  // Warm-up outside the measurement, then the peak is reset (Linux: clear_refs 5).
  long rss_before = status_kib("VmRSS");
  reset_peak();
  BusyLoad load(busy_threads(state));
  for (auto _ : state) {
    CancelFlag cancel;
    auto fetched =
        download_file(url, target, DownloadLimits{std::chrono::seconds(5), std::chrono::seconds(30)}, {}, cancel);
    if (!fetched) fail("download failed: " + fetched.error().detail);
    if (fetched->file.size() != kBytes) fail("short download");
    if (auto placed = place_files({&fetched->file, 1}); !placed) fail(placed.error());
  }
  if (state.range(0) == 0) peak_growth_kib = status_kib("VmHWM") - rss_before;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void CurlTool(benchmark::State& state) {
  const fs::path target = scratch_dir() / "curl" / "model.onnx";
  fs::create_directories(target.parent_path());
  const std::string url = server().url();
  BusyLoad load(busy_threads(state));
  for (auto _ : state) {
    auto ran = run_process(ProcessSpec{
        "curl", {"--silent", "--show-error", "--fail", "--output", target.string(), url}, std::nullopt, {}});
    if (!ran || !ran->success()) fail("curl failed: " + (ran ? ran->err : ran.error()));
    int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) fail("cannot flush curl's file");
    ::close(fd);
    if (fs::file_size(target) != kBytes) fail("short download");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

BENCHMARK(Downloader)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CurlTool)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  server();  // forked before the benchmark library starts any thread
  pelmora::bench::RunRecorder recorder;
  recorder.run(argc, argv);
  const char* loads[] = {"no other load", "one busy thread per processor", "two busy threads per processor"};
  for (int load = 0; load <= 2; ++load) {
    const auto* ours = recorder.find("Downloader/" + std::to_string(load));
    const auto* curl = recorder.find("CurlTool/" + std::to_string(load));
    if (ours && curl)
      std::printf("throughput ratio, downloader / curl, %s: %.3f (goal: at least 1.0)\n", loads[load],
                  curl->real_accumulated_time / ours->real_accumulated_time);
  }
  if (peak_growth_kib >= 0)
    std::printf("peak memory growth while downloading: %.1f MiB (goal: a few MiB)\n", peak_growth_kib / 1024.0);
  fs::remove_all(scratch_dir());
  return 0;
}
