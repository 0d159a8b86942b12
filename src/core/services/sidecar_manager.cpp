#include "core/services/sidecar_manager.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/services/resource_folder.hpp"
#include "core/services/service_secret.hpp"
#include "core/services/service_settings.hpp"
#include "core/services/stale_service.hpp"
#include "utils/files/entry_exists.hpp"
#include "utils/files/paths.hpp"
#include "utils/log/stderr_line.hpp"
#include "utils/system/process.hpp"
#include "utils/system/process_settings.hpp"
#include "utils/system/runtime.hpp"
#include "utils/text/line_splitter.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::core::services {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kReadBuffer = 8192;
// A longer output line is logged cut: a child that never ends a line cannot fill memory.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
// Tells a service to end once its standard input closes (see service_runtime.py).
constexpr const char* kLifelineVariable = "PELMORA_END_WITH_STDIN";
constexpr const char* kLinkScript = "zaliqo_api_server.py";
constexpr const char* kSpeechScript = "asr_gpu_server.py";

// A started service: its process, the pipe end whose closing tells it to end, and its reaper.
struct RunningService {
  pid_t pid = -1;
  int lifeline_fd = -1;
  std::shared_ptr<const ChildEnd> end;
};

std::string shown(const fs::path& path) { return utf8_lossy(path.string()); }

std::optional<fs::path> first_present(const std::vector<fs::path>& candidates) {
  for (const auto& c : candidates)
    if (entry_exists(c)) return c;
  return std::nullopt;
}

void report_search(const LauncherOutput& out, const char* error, const std::vector<fs::path>& candidates) {
  out.diagnostic(error);
  out.diagnostic("[Sidecar] Searched paths:");
  for (const auto& c : candidates) out.diagnostic("[Sidecar]   - " + shown(c));
}

// Each reader holds a blocking-pool thread for as long as its service writes.
void start_reader(int fd, const char* prefix, log::Level level, const LauncherOutput& out) {
  runtime::spawn_blocking_job(
      [fd, prefix = std::string(prefix), level, log = out.log] { forward_child_output(fd, prefix, level, log); });
}

std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}
std::optional<SidecarPids>& registry() {
  static std::optional<SidecarPids> pids;
  return pids;
}
// Every service this process started and has not stopped yet.
std::vector<RunningService>& running_services() {
  static std::vector<RunningService> services;
  return services;
}

// Starts one reader thread per pipe; the child is reaped when it ends and kept
// among the running services until stop_sidecars().
void watch_child(const ChildProcess& child, const char* out_prefix, const char* err_prefix, const LauncherOutput& out) {
  start_reader(child.out_fd, out_prefix, log::Level::Info, out);
  start_reader(child.err_fd, err_prefix, log::Level::Error, out);
  RunningService service{child.pid, child.lifeline_fd, reap_and_watch(child.pid)};
  std::lock_guard lock(registry_mutex());
  running_services().push_back(std::move(service));
}

// What sets one service's start apart from the other's.
struct ServiceSpec {
  fs::path script;
  std::optional<std::uint16_t> port;  // freed before the start
  std::vector<std::pair<std::string, std::string>> env;
  std::string tag;       // opens every line about the service, e.g. "[Sidecar]"
  std::string title;     // e.g. "Python API Server"
  std::string known_as;  // what the person calls it, e.g. "语音识别服务"
  const char* out_prefix;
  const char* err_prefix;
  bool name_paths_on_failure = false;  // a failed start also names the interpreter and the script
  std::optional<std::string> url;      // logged after the process id
};

// Whether the service may start: its port, when given, is free or was freed of a
// service an earlier run left. A taken port is named on standard error, in the log
// at ERROR and to the person.
bool port_ready(const ServiceSpec& spec, const LauncherOutput& out) {
  if (!spec.port) return true;
  auto freed = free_port_for_service(*spec.port, spec.script.filename().string(), out.log);
  if (freed) return true;
  const std::string message = fmt::format("本地服务端口 {} 被{}占用，{}未启动", *spec.port,
                                          freed.error().by_other_user ? "其他用户的程序" : "其他程序", spec.known_as);
  out.diagnostic(freed.error().diagnostic);
  out.log(log::Level::Error, fmt::format("{} {} ({})", spec.tag, message, freed.error().diagnostic));
  if (out.port_conflict) out.port_conflict(PortConflict{spec.known_as, *spec.port, message});
  return false;
}

enum class Started { Yes, PortTaken, Failed };

// Frees the service's port, starts it from the resource folder and copies its output
// into the log; its process id goes to `pid`. The diagnostics say why it did not start.
Started start_service(const ServiceSpec& spec, const fs::path& python, const fs::path& res, const LauncherOutput& out,
                      std::uint32_t& pid) {
  if (!port_ready(spec, out)) return Started::PortTaken;
  auto env = spec.env;
  env.emplace_back(kLifelineVariable, "1");
  env.emplace_back(kOwnerVariable, std::to_string(::getpid()));
  auto child = spawn_with_lifeline(ProcessSpec{python.string(), {spec.script.string()}, res, std::move(env)});
  if (!child) {
    out.diagnostic(spec.tag + " Failed to start " + spec.title + ": " + child.error());
    if (spec.name_paths_on_failure) {
      out.diagnostic(spec.tag + " Python: " + shown(python));
      out.diagnostic(spec.tag + " Script: " + shown(spec.script));
    }
    return Started::Failed;
  }
  pid = static_cast<std::uint32_t>(child->pid);
  out.log(log::Level::Info, fmt::format("{} Started {} with PID: {}", spec.tag, spec.title, pid));
  if (spec.url) out.log(log::Level::Info, fmt::format("{} Service URL: {}", spec.tag, *spec.url));
  watch_child(*child, spec.out_prefix, spec.err_prefix, out);
  return Started::Yes;
}

}  // namespace

ServicePorts ServicePorts::standard() {
  return ServicePorts{kLinkServicePort, current_settings<ServiceSettings>()->speech_service_port};
}

LauncherOutput LauncherOutput::standard() {
  return LauncherOutput{[](log::Level level, std::string_view message) {
                          if (log::enabled(level)) log::write(level, message);
                        },
                        [](std::string_view line) { print_error_line(line); },
                        {}};
}

void forward_child_output(int fd, std::string prefix, log::Level level, const LogLine& log_line) {
  LineSplitter splitter(kMaxLineBytes);
  auto on_line = [&](std::string_view line) {
    if (is_valid_utf8(line)) log_line(level, prefix + std::string(line));
    return true;
  };
  char buffer[kReadBuffer];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)), on_line);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  splitter.finish(on_line);
  ::close(fd);
}

std::optional<SidecarPids> start_sidecars_in(const fs::path& res, const LauncherOutput& out,
                                             const fs::path& asr_models_dir,
                                             const std::optional<fs::path>& system_python, const ServicePorts& ports) {
  std::vector<fs::path> interpreters = {res / "resources" / "python-embed" / "bin" / "python3",
                                        res / "python-embed" / "bin" / "python3",
                                        res / "resources" / "python-env" / "bin" / "python"};
  if (system_python) interpreters.push_back(*system_python);
  auto python = first_present(interpreters);
  if (!python) {
    report_search(out, "[Sidecar] Error: Python executable not found in any candidate path", interpreters);
    return std::nullopt;
  }

  const std::vector<fs::path> api_scripts = {res / "resources" / "zq-mcp" / kLinkScript, res / "zq-mcp" / kLinkScript};
  auto api_script = first_present(api_scripts);
  if (!api_script) {
    report_search(out, "[Sidecar] Error: API Script not found", api_scripts);
    return std::nullopt;
  }
  out.diagnostic("[Sidecar] Python Path: " + shown(*python));
  out.diagnostic("[Sidecar] Script Path: " + shown(*api_script));

  // The services serve only requests that carry this secret; they read it at their
  // start. A new one each time makes any secret seen before worthless.
  auto secret = renew_service_secret();
  auto secret_file = service_secret_file();
  if (!secret || !secret_file) {
    out.diagnostic("[Sidecar] Shared secret unavailable: " + (secret ? secret_file.error() : secret.error()));
    return std::nullopt;
  }
  const std::pair<std::string, std::string> secret_variable{kServiceSecretFileVariable, secret_file->string()};

  const ServiceSpec link_service{.script = *api_script,
                                 .port = ports.link_service,
                                 .env = {secret_variable},
                                 .tag = "[Sidecar]",
                                 .title = "Python API Server",
                                 .known_as = "链接解析与下载服务",
                                 .out_prefix = "[Python] ",
                                 .err_prefix = "[Python Error] ",
                                 .name_paths_on_failure = true,
                                 .url = std::nullopt};
  // A taken port stops only its own service; a link service that cannot start for
  // another reason leaves the speech service unstarted too.
  SidecarPids pids;
  const Started api = start_service(link_service, *python, res, out, pids.api_server);
  if (api == Started::Failed) return std::nullopt;

  auto asr_script = first_present({res / "resources" / "zq-mcp" / kSpeechScript, res / "zq-mcp" / kSpeechScript});
  const auto result = [&]() -> std::optional<SidecarPids> {
    if (api == Started::Yes) return pids;
    return std::nullopt;
  };
  if (!asr_script) {
    out.diagnostic("[ASR-GPU] GPU ASR script not found, GPU acceleration disabled");
    return result();
  }
  out.diagnostic("[ASR-GPU] Starting GPU ASR Server...");
  out.diagnostic("[ASR-GPU] Script: " + shown(*asr_script));
  const std::string port = std::to_string(current_settings<ServiceSettings>()->speech_service_port);
  const ServiceSpec speech_service{
      .script = *asr_script,
      .port = ports.speech_service,
      .env = {{"ASR_GPU_PORT", port}, {kAsrModelsDirVariable, asr_models_dir.string()}, secret_variable},
      .tag = "[ASR-GPU]",
      .title = "GPU ASR Server",
      .known_as = "语音识别服务",
      .out_prefix = "[ASR-GPU Python] ",
      .err_prefix = "[ASR-GPU Error] ",
      .name_paths_on_failure = false,
      .url = "http://127.0.0.1:" + port};
  std::uint32_t asr = 0;
  if (start_service(speech_service, *python, res, out, asr) == Started::Yes) pids.asr_server = asr;
  return result();
}

Result<void> start_sidecars(const std::optional<fs::path>& executable,
                            const std::function<void(const PortConflict&)>& on_conflict) {
  if (!executable || !executable->has_parent_path())
    return err(std::string("Failed to get resource dir: the executable's path is unknown"));
  const ResourceFolder resources = resource_folder_of(executable->parent_path());
  LauncherOutput out = LauncherOutput::standard();
  out.port_conflict = on_conflict;
  auto pids =
      start_sidecars_in(resources.dir, out, asr_models_dir(), resources.system_python, ServicePorts::standard());
  if (!pids) return {};
  std::lock_guard lock(registry_mutex());
  if (!registry()) registry() = *pids;
  return {};
}

std::optional<SidecarPids> registered_sidecar_pids() {
  std::lock_guard lock(registry_mutex());
  return registry();
}

void stop_sidecars(std::chrono::milliseconds grace) {
  std::vector<RunningService> services;
  {
    std::lock_guard lock(registry_mutex());
    services.swap(running_services());
  }
  for (auto& service : services) {
    ::close(service.lifeline_fd);
    if (!service.end->ended()) ::kill(service.pid, SIGTERM);
  }
  const auto until = std::chrono::steady_clock::now() + grace;
  for (auto& service : services) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (service.end->wait_for(std::max(left, std::chrono::milliseconds(0)))) continue;
    ::kill(service.pid, SIGKILL);
    service.end->wait_for(std::chrono::milliseconds(500));
  }
}

}  // namespace pelmora::core::services
