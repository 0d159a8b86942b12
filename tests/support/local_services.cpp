#include "support/local_services.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/loopback_server.hpp"
#include "utils/http_client.hpp"
#include "utils/process.hpp"

namespace pelmora::testing {
namespace {

using namespace std::chrono_literals;

bool both_ports_answer() {
  for (const auto& [port, path] : {std::pair{38080, "/health"}, std::pair{38081, "/"}}) {
    http::Request r;
    r.url = "http://127.0.0.1:" + std::to_string(port) + path;
    r.timeout = 2s;
    if (!http::perform(r).ok()) return false;
  }
  return true;
}

const char* kDirectRecogniser = R"PY(
import sys, wave
from pocketsphinx import Decoder
model = "/usr/share/pocketsphinx/model/en-us"
config = Decoder.default_config()
config.set_string("-hmm", model + "/en-us")
config.set_string("-lm", model + "/en-us.lm.bin")
config.set_string("-dict", model + "/cmudict-en-us.dict")
config.set_string("-logfn", "/dev/null")
decoder = Decoder(config)
with wave.open(sys.argv[1], "rb") as audio:
    pcm = audio.readframes(audio.getnframes())
decoder.start_utt()
decoder.process_raw(pcm, False, True)
decoder.end_utt()
hyp = decoder.hyp()
sys.stdout.write(hyp.hypstr if hyp is not None else "")
)PY";

}  // namespace

struct LocalServices::Output {
  mutable std::mutex mutex;
  std::condition_variable grown;
  std::string text;
};

LocalServices::LocalServices() : output_(std::make_shared<Output>()) {
  lock_ = std::make_unique<ServicePortsLock>();

  auto out = output_;
  core::services::LauncherOutput launcher{[out](log::Level, std::string_view line) {
                                            std::lock_guard lock(out->mutex);
                                            out->text.append(line).append("\n");
                                            out->grown.notify_all();
                                          },
                                          [out](std::string_view line) {
                                            std::lock_guard lock(out->mutex);
                                            out->text.append(line).append("\n");
                                            out->grown.notify_all();
                                          }};
  auto pids = core::services::start_sidecars_in(PELMORA_BUILD_DIR, launcher, std::nullopt,
                                                core::services::ServicePorts::standard());
  if (pids) pids_ = *pids;
  // A failed start must not leave a service behind on the fixed ports.
  auto fail = [this](const std::string& what) {
    std::string message = what + output();
    stop();
    throw std::runtime_error(message);
  };
  if (!pids || !pids->asr_server) fail("the launcher did not start both services:\n");
  for (int i = 0; i < 400; ++i) {
    if (both_ports_answer()) return;
    std::this_thread::sleep_for(50ms);
  }
  fail("the services did not come up:\n");
}

LocalServices::~LocalServices() { stop(); }

void LocalServices::stop() {
  core::services::stop_sidecars();
  // Hold the ports until both are gone.
  wait_until_service_ports_free();
  lock_.reset();
}

std::string LocalServices::output() const {
  std::lock_guard lock(output_->mutex);
  return output_->text;
}

bool LocalServices::wait_for_output(const std::string& needle) const {
  std::unique_lock lock(output_->mutex);
  return output_->grown.wait_for(lock, 30s, [&] { return output_->text.find(needle) != std::string::npos; });
}

std::string pocketsphinx_problem() {
  auto run = run_process(ProcessSpec{"/usr/bin/python3", {"-c", "import pocketsphinx"}, std::nullopt, {}});
  if (!run || !run->success())
    return "python3-pocketsphinx is not installed (scripts/install-deps installs it): " +
           (run ? run->err : run.error());
  for (const char* f : {"en-us", "en-us.lm.bin", "cmudict-en-us.dict"})
    if (!std::filesystem::exists(std::string("/usr/share/pocketsphinx/model/en-us/") + f))
      return std::string("the pocketsphinx-en-us model lacks ") + f + " (scripts/install-deps installs it)";
  return {};
}

std::string recognise_directly(const std::string& wav_path) {
  auto run = run_process(ProcessSpec{"/usr/bin/python3", {"-c", kDirectRecogniser, wav_path}, std::nullopt, {}});
  if (!run || !run->success()) throw std::runtime_error("direct recognition failed: " + (run ? run->err : run.error()));
  return run->out;
}

}  // namespace pelmora::testing
