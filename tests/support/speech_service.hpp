#pragma once
// The speech service (resources/zq-mcp/asr_gpu_server.py) started on its own on
// a free loopback port, with the speech-model folder and scripts a test chooses,
// its output kept for the test to read.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/tree_paths.hpp"
#include "utils/json/json.hpp"

namespace pelmora::testing {

using Environment = std::vector<std::pair<std::string, std::string>>;

// The service's scripts copied into `folder` (beside it, a link to the build's
// recognition library), its recogniser replaced by one that counts the windows
// recognised at once and holds them as `holds` asks
// (tests/support/held_recogniser_worker.py); with `holds` the environment to
// start the service with.
struct HeldRecogniser {
  std::filesystem::path scripts;
  Environment environment;
};
HeldRecogniser held_recogniser(const std::filesystem::path& folder, const Environment& holds);

class SpeechService {
 public:
  // Starts the service from `scripts` (the build's resources/zq-mcp unless given)
  // and waits until it answers. The shared secret must exist (TempHome + service_secret()).
  explicit SpeechService(const std::filesystem::path& asr_models_dir,
                         const std::filesystem::path& scripts = std::filesystem::path(PELMORA_BUILD_DIR) / "resources" /
                                                                "zq-mcp",
                         const Environment& environment = {});
  explicit SpeechService(const std::filesystem::path& asr_models_dir, const HeldRecogniser& held)
      : SpeechService(asr_models_dir, held.scripts, held.environment) {}
  ~SpeechService();
  SpeechService(const SpeechService&) = delete;
  SpeechService& operator=(const SpeechService&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // The service's recogniser process, if it has one.
  std::optional<pid_t> worker() const;
  // Everything the service wrote to standard output and error so far.
  std::string output() const;
  // Waits (bounded) until `needle` shows in the output.
  bool wait_for_output(const std::string& needle) const;
  // The largest N of the held recogniser's "windows at once: N" lines so far.
  int most_windows_at_once() const;

  // POSTs /transcribe with the application's secret; the reply's event payloads in order
  // ("[DONE]" included as a string). Throws when no reply arrives.
  std::vector<SortedJson> transcribe(const SortedJson& request) const;
  // The same for `audio` with the application's usual values.
  std::vector<SortedJson> transcribe(const std::filesystem::path& audio, const std::string& language = "auto",
                                     bool use_gpu = false) const;

 private:
  // Ends the service (its recogniser follows) and waits for its output to close.
  void stop();

  struct Output;
  std::shared_ptr<Output> output_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// The event payloads of an event stream, in order ("[DONE]" as a JSON string).
std::vector<SortedJson> stream_events(const std::string& body);
// A process's peak resident set (VmHWM) in bytes; 0 when unknown.
std::uint64_t peak_rss_bytes(pid_t pid);

}  // namespace pelmora::testing
