#pragma once
// The two real Python services, started by the real launcher from the build
// folder on their fixed loopback ports (a service an earlier run left there is
// replaced). Test programs that use them take a machine-wide lock first, so
// parallel runs never fight over the ports.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/services/sidecar_manager.hpp"
#include "support/service_ports.hpp"

namespace pelmora::testing {

class LocalServices {
 public:
  // Throws with a clear message when the ports are taken or a service does not come up.
  // The speech service looks for its model in `asr_models_dir`: by default the one
  // of the data root under $XDG_DATA_HOME, as the app run by the test finds it.
  explicit LocalServices(const std::filesystem::path& asr_models_dir = home_asr_models_dir());
  static std::filesystem::path home_asr_models_dir();
  ~LocalServices();
  LocalServices(const LocalServices&) = delete;
  LocalServices& operator=(const LocalServices&) = delete;

  // Everything the services wrote so far (for failure messages).
  std::string output() const;
  // Their lines reach us through reader threads, so a line about a request that
  // was just answered may still be on its way: wait (bounded) until it shows.
  bool wait_for_output(const std::string& needle) const;
  const core::services::SidecarPids& pids() const { return pids_; }

 private:
  // Ends both services, waits until the ports are free, releases the lock.
  void stop();

  struct Output;
  std::unique_ptr<ServicePortsLock> lock_;
  std::shared_ptr<Output> output_;
  core::services::SidecarPids pids_;
};

}  // namespace pelmora::testing
