#pragma once
// The speech service (resources/zq-mcp/asr_gpu_server.py) started on its own on
// a free loopback port, with the speech-model folder and scripts a test chooses,
// its output kept for the test to read.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "utils/json/json.hpp"

namespace pelmora::testing {

class SpeechService {
 public:
  // Starts the service from `scripts` (the build's resources/zq-mcp unless given)
  // and waits until it answers. The shared secret must exist (TempHome + service_secret()).
  explicit SpeechService(const std::filesystem::path& asr_models_dir,
                         const std::filesystem::path& scripts = std::filesystem::path(PELMORA_BUILD_DIR) / "resources" /
                                                                "zq-mcp");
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
