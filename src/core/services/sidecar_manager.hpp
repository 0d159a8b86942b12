#pragma once
// Starts the two local Python services (link parsing and downloads; speech
// recognition) from the resource folder and copies their output into the log.
// They end with the app: each reads its standard input from a pipe that only the
// app holds, and ends once that pipe closes, which happens however the app ends;
// stop_sidecars() ends them at once.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "utils/log/logger.hpp"
#include "utils/result.hpp"

namespace pelmora::core::services {

// The process ids of the started services; nothing reads them back.
struct SidecarPids {
  std::uint32_t api_server = 0;
  std::optional<std::uint32_t> asr_server;
};

using LogLine = std::function<void(log::Level, std::string_view message)>;

// A service that did not start because something else holds its port.
struct PortConflict {
  std::string service;  // as the person knows it, e.g. "语音识别服务"
  std::uint16_t port = 0;
  std::string message;  // what the person is told: the port, the cause, the service
};

// Where the launcher's messages go: the log, diagnostic lines on standard error,
// and port conflicts to the person (ignored when empty).
struct LauncherOutput {
  LogLine log;
  std::function<void(std::string_view line)> diagnostic;
  std::function<void(const PortConflict&)> port_conflict;
  static LauncherOutput standard();
};

inline constexpr std::uint16_t kLinkServicePort = 38080;

// The ports the services will listen on. Before each start the port is freed of a
// service that an earlier run left behind; anything else holding it is named (at
// ERROR and to the person) and that service alone is not started. An absent port
// is not looked at.
struct ServicePorts {
  std::optional<std::uint16_t> link_service;
  std::optional<std::uint16_t> speech_service;
  // 38080 and the speech port of the installed ServiceSettings.
  static ServicePorts standard();
};

// At set-up: the resource folder is the folder of `executable`, the running
// program, or the installed one (core/services/resource_folder.hpp). Makes a new
// shared secret and registers SidecarPids. The error says that the program's folder
// is unknown; a service that does not start is reported on standard error and is
// no error; a port conflict also goes to `on_conflict`.
Result<void> start_sidecars(const std::optional<std::filesystem::path>& executable,
                            const std::function<void(const PortConflict&)>& on_conflict = {});

// The launch itself; nothing when the link-parsing service did not start. The
// speech service is told the speech-model folder (asr_models_dir), since its
// requests name no model. `system_python` is the last interpreter candidate,
// after the folder's own. The services get a new shared secret.
std::optional<SidecarPids> start_sidecars_in(const std::filesystem::path& resource_dir, const LauncherOutput& out,
                                             const std::filesystem::path& asr_models_dir,
                                             const std::optional<std::filesystem::path>& system_python = std::nullopt,
                                             const ServicePorts& ports = {});

// The variable that names the speech-model folder to the speech service.
inline constexpr const char* kAsrModelsDirVariable = "PELMORA_ASR_MODELS_DIR";

// The process-wide record of the last launch that started the link-parsing service.
std::optional<SidecarPids> registered_sidecar_pids();

// Ends every service this process started: their pipes close (they stop on their
// own, removing what they were writing), SIGTERM follows, and one still there
// after `grace` is killed. Answers once all have ended or been killed.
void stop_sidecars(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

// Reader thread body: logs each valid UTF-8 line of the pipe behind `prefix`,
// drops invalid lines, closes the pipe at its end.
void forward_child_output(int fd, std::string prefix, log::Level level, const LogLine& log_line);

}  // namespace pelmora::core::services
