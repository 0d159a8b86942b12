/*
 * Runs the Python speech service as a child process, gathers its output on reader threads and
 * talks to it over HTTP. The constructor spawns the child, starts one reader for each pipe and
 * polls the port until it answers; the request methods then post to that port and split the event
 * stream into JSON values. Stopping ends the child before joining the readers, since they finish
 * only when the pipes close.
 */
#include "support/speech_service.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/services/service_secret.hpp"
#include "support/eventually.hpp"
#include "support/loopback_server.hpp"
#include "support/service_ports.hpp"
#include "support/tree_paths.hpp"
#include "utils/net/http_client.hpp"
#include "utils/system/process.hpp"

namespace pelmora::testing {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Text shared between the reader threads and the test's thread. The mutex guards the text and
// grown signals each addition; readers is touched only by the thread that starts and stops the
// service. Reading both pipes all the time also keeps the child from blocking on a full one.
struct SpeechService::Output {
  mutable std::mutex mutex;
  std::condition_variable grown;
  std::string text;
  std::vector<std::thread> readers;

  void read_from(int fd) {
    readers.emplace_back([this, fd] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        std::lock_guard lock(mutex);
        text.append(buffer, static_cast<std::size_t>(n));
        grown.notify_all();
      }
      ::close(fd);
    });
  }
};

HeldRecogniser held_recogniser(const fs::path& folder, const Environment& holds) {
  const fs::path build = fs::path(PELMORA_BUILD_DIR) / "resources";
  fs::create_directories(folder);
  fs::copy(build / "zq-mcp", folder / "zq-mcp", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(PELMORA_SOURCE_DIR) / "tests" / "support" / "held_recogniser_worker.py",
                folder / "zq-mcp" / "recogniser_worker.py", fs::copy_options::overwrite_existing);
  // A link left from an earlier call makes this fail, which is ignored so that a folder can be
  // used again.
  std::error_code ignored;
  fs::create_directory_symlink(build / "sherpa-onnx", folder / "sherpa-onnx", ignored);
  Environment environment = holds;
  environment.emplace_back("PELMORA_TEST_REAL_SCRIPTS", (build / "zq-mcp").string());
  return {folder / "zq-mcp", std::move(environment)};
}

SpeechService::SpeechService(const fs::path& asr_models_dir, const fs::path& scripts, const Environment& environment)
    : output_(std::make_shared<Output>()), port_(closed_port()) {
  Environment variables = {{"ASR_GPU_PORT", std::to_string(port_)},
                           {"PELMORA_ASR_MODELS_DIR", asr_models_dir.string()}};
  variables.insert(variables.end(), environment.begin(), environment.end());
  auto child =
      spawn_child(ProcessSpec{"/usr/bin/python3", {(scripts / "asr_gpu_server.py").string()}, std::nullopt, variables},
                  true);
  if (!child) throw std::runtime_error("cannot start the speech service: " + child.error());
  pid_ = child->pid;
  output_->read_from(child->out_fd);
  output_->read_from(child->err_fd);
  const auto answers = [this] {
    http::Request probe;
    probe.url = "http://127.0.0.1:" + std::to_string(port_) + "/";
    probe.timeout = 2s;
    return http::perform(probe).ok();
  };
  if (eventually(answers, kStateDeadline, 25ms)) return;
  // Stopping first joins the readers, so the message below holds everything the service wrote, and
  // no joinable thread is left behind by the throw.
  stop();
  throw std::runtime_error("the speech service did not come up:\n" + output());
}

SpeechService::~SpeechService() { stop(); }

// Resetting the pid and clearing the readers makes a second call do nothing.
void SpeechService::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    wait_child(pid_);
    pid_ = -1;
  }
  for (auto& reader : output_->readers) reader.join();  // the worker's copies of the pipes close with it
  output_->readers.clear();
}

std::optional<pid_t> SpeechService::worker() const {
  auto children = service_processes(pid_);
  if (children.empty()) return std::nullopt;
  return children.front();
}

std::string SpeechService::output() const {
  std::lock_guard lock(output_->mutex);
  return output_->text;
}

bool SpeechService::wait_for_output(const std::string& needle) const {
  std::unique_lock lock(output_->mutex);
  // The search covers all text so far, so a needle written before the call succeeds at once; false
  // means the deadline passed.
  return output_->grown.wait_for(lock, kStateDeadline, [&] { return output_->text.find(needle) != std::string::npos; });
}

int SpeechService::most_windows_at_once() const {
  const std::string text = output();
  const std::string marker = "windows at once: ";
  int most = 0;
  // Lines ending in 2, 3 and 1 give 3; without such a line the result is 0.
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
    most = std::max(most, std::atoi(text.c_str() + at + marker.size()));
  return most;
}

std::vector<SortedJson> SpeechService::transcribe(const SortedJson& request) const {
  http::Request r;
  r.method = "POST";
  r.url = "http://127.0.0.1:" + std::to_string(port_) + "/transcribe";
  r.headers = {{"Content-Type", "application/json"}};
  core::services::add_service_secret(r.headers);
  r.body = request.dump();
  r.timeout = 600s;
  auto reply = http::perform(r);
  if (!reply) throw std::runtime_error("no reply from the speech service: " + reply.error().message + "\n" + output());
  if (reply->status != 200)
    throw std::runtime_error("speech service answered " + std::to_string(reply->status) + ": " + reply->body);
  return stream_events(reply->body);
}

std::vector<SortedJson> SpeechService::transcribe(const fs::path& audio, const std::string& language,
                                                  bool use_gpu) const {
  return transcribe(
      SortedJson{{"audio_path", audio.string()}, {"language", language}, {"num_threads", 2}, {"use_gpu", use_gpu}});
}

// For a body of data: {"a":1}, a blank line and data: [DONE], the result is an object followed by
// a string. The marker is not JSON, so it is wrapped rather than parsed.
std::vector<SortedJson> stream_events(const std::string& body) {
  std::vector<SortedJson> events;
  std::size_t at = 0;
  while ((at = body.find("data: ", at)) != std::string::npos) {
    const auto end = body.find('\n', at);
    const std::string payload = body.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
    events.push_back(payload == "[DONE]" ? SortedJson(payload) : SortedJson::parse(payload));
    // A last line without a newline leaves npos here, and searching from there ends the loop.
    at = end;
  }
  return events;
}

std::uint64_t peak_rss_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // "VmHWM:  123 kB"
  return 0;
}

}  // namespace pelmora::testing
