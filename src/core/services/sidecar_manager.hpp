#pragma once
// Starts the two local Python services (link parsing and downloads; speech
// recognition) from the resource folder and copies their output into the log.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "utils/logger.hpp"

namespace pelmora::core::services {

// The process ids of the started services; nothing reads them back.
struct SidecarPids {
  std::uint32_t api_server = 0;
  std::optional<std::uint32_t> asr_server;
};

using LogLine = std::function<void(log::Level, std::string_view message)>;

// Where the launcher's messages go: the log, and diagnostic lines on standard error.
struct LauncherOutput {
  LogLine log;
  std::function<void(std::string_view line)> diagnostic;
  static LauncherOutput standard();
};

// At set-up: the resource folder is the executable's folder, or the installed
// one (core/services/resource_folder.hpp). Registers SidecarPids.
void start_sidecars();

// The launch itself; nothing when the link-parsing service did not start. The
// speech service is told the speech-model folder (asr_models_dir), since its
// requests name no model. `system_python` is the last interpreter candidate,
// after the folder's own.
std::optional<SidecarPids> start_sidecars_in(const std::filesystem::path& resource_dir, const LauncherOutput& out,
                                             const std::filesystem::path& asr_models_dir,
                                             const std::optional<std::filesystem::path>& system_python = std::nullopt);

// The variable that names the speech-model folder to the speech service.
inline constexpr const char* kAsrModelsDirVariable = "PELMORA_ASR_MODELS_DIR";

// The process-wide record of the last launch that started the link-parsing service.
std::optional<SidecarPids> registered_sidecar_pids();

// Reader thread body: logs each valid UTF-8 line of the pipe behind `prefix`,
// drops invalid lines, closes the pipe at its end.
void forward_child_output(int fd, std::string prefix, log::Level level, const LogLine& log_line);

}  // namespace pelmora::core::services
