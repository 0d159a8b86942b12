/*
 * Takes the machine-wide port lock, has the launcher start both services, then polls until both
 * ports answer. The launcher's callbacks append lines to a shared buffer that output and
 * wait_for_output read under its mutex. A failed construction has to call stop itself, because C++
 * runs no destructor for an object whose constructor threw.
 */
#include "support/local_services.hpp"

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/eventually.hpp"
#include "support/loopback_server.hpp"
#include "support/tree_paths.hpp"
#include "utils/net/http_client.hpp"

namespace pelmora::testing {
namespace {

using namespace std::chrono_literals;

// Both ports must answer in the same pass; the first failure ends it, and the caller polls again.
bool both_ports_answer() {
  for (const auto& [port, path] : {std::pair{38080, "/health"}, std::pair{38081, "/"}}) {
    http::Request r;
    r.url = "http://127.0.0.1:" + std::to_string(port) + path;
    r.timeout = 2s;
    if (!http::perform(r).ok()) return false;
  }
  return true;
}

}  // namespace

struct LocalServices::Output {
  mutable std::mutex mutex;
  std::condition_variable grown;
  std::string text;
};

std::filesystem::path LocalServices::home_asr_models_dir() {
  const char* data = ::getenv("XDG_DATA_HOME");
  // With XDG_DATA_HOME=/tmp/h this is /tmp/h/ZaliqoPelmora/models/asr; when it is unset the path
  // is relative to the working folder.
  return std::filesystem::path(data ? data : "") / "ZaliqoPelmora" / "models" / "asr";
}

LocalServices::LocalServices(const std::filesystem::path& asr_models_dir) : output_(std::make_shared<Output>()) {
  lock_ = std::make_unique<ServicePortsLock>();

  // The callbacks hold the buffer by shared_ptr and not through `this`, so a late line from a
  // reader thread still has somewhere to go.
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
  auto pids = core::services::start_sidecars_in(PELMORA_BUILD_DIR, launcher, asr_models_dir, std::nullopt,
                                                core::services::ServicePorts::standard());
  if (pids) pids_ = *pids;
  // A failed start must not leave a service behind on the fixed ports.
  auto fail = [this](const std::string& what) {
    // Built before stop, so the message shows the output as it stood when the start failed.
    std::string message = what + output();
    stop();
    throw std::runtime_error(message);
  };
  // The launcher can also return pids without a speech server, which counts as a failure here.
  if (!pids || !pids->asr_server) fail("the launcher did not start both services:\n");
  if (eventually([] { return both_ports_answer(); }, kStateDeadline, 50ms)) return;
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
  // The predicate is checked before the first wait, so text that is already there returns at once.
  return output_->grown.wait_for(lock, kStateDeadline, [&] { return output_->text.find(needle) != std::string::npos; });
}

}  // namespace pelmora::testing
