/*
 * Clears a port for a service that is about to listen on it. free_port_for_service looks up the
 * present listener and puts it through a row of checks, each ending in a PortTaken with its own
 * diagnostic, before it sends a signal. The ownership check compares two readings from /proc: the
 * app named in the service's environment and the service's present parent. Success means that the
 * last look at the port found no listener.
 */
#include "core/services/stale_service.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "core/services/port_listener.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::core::services {
namespace {

using namespace std::chrono_literals;

// Starts at 1 because argv[0] is the interpreter. Just the file name is compared, so {"python3",
// "/opt/a/run.py"} matches "run.py" whatever the folder.
bool runs_script(const std::vector<std::string>& argv, std::string_view script_name) {
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (std::filesystem::path(argv[i]).filename() == script_name) return true;
  return false;
}

std::string shown_command(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& arg : argv) text += (text.empty() ? "" : " ") + arg;
  // The cut at 200 bytes can split a character, so the repair to valid UTF-8 comes after it.
  return utf8_lossy(text.substr(0, 200));
}

constexpr std::size_t kMaxEnvironmentBytes = 256 * 1024;

std::optional<pid_t> as_pid(std::string_view text) {
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // The whole text must be a number: "12x" stops early and is refused. So are values up to 1:
  // kill() takes 0 and negatives as process groups, and process 1 commonly adopts orphans, so it
  // would pass for the parent of a service left behind.
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 1) return std::nullopt;
  return pid;
}

// The app that started the service, as the service's environment names it.
std::optional<pid_t> owner_of(pid_t service) {
  std::ifstream in("/proc/" + std::to_string(service) + "/environ", std::ios::binary);
  std::string bytes(kMaxEnvironmentBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer puts the stream in a failed state, but gcount() still tells how
  // much arrived.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  const std::string key = std::string(kOwnerVariable) + "=";
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view entry(bytes.data() + start, end - start);
    if (entry.starts_with(key)) return as_pid(entry.substr(key.size()));
    start = end + 1;
  }
  return std::nullopt;
}

// The fourth field of /proc/<pid>/stat, after the command name in parentheses.
std::optional<pid_t> parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // The command name may itself hold spaces and parentheses, so the last ')' ends it: "42 (a) b) S
  // 17" leaves state S and parent 17.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  if (!(rest >> state >> parent)) return std::nullopt;
  return parent;
}

// A running copy of the app owns the service while the app that started it is
// still its parent; once that app is gone the service was left behind.
bool owned_by_running_app(pid_t service) {
  const auto owner = owner_of(service);
  // Signal 0 delivers nothing and just tests that the process can be signalled. An unreadable
  // parent compares unequal to a known owner.
  return owner && parent_of(service) == owner && ::kill(*owner, 0) == 0;
}

// Waits (polling, bounded) until nobody listens on the port any more.
bool port_frees_within(std::uint16_t port, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (find_port_listener(port)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

}  // namespace

Result<void, PortTaken> free_port_for_service(std::uint16_t port, std::string_view script_name, const LogLine& log) {
  auto listener = find_port_listener(port);
  if (!listener) return {};
  if (listener->uid != ::geteuid())
    return err(PortTaken{true, fmt::format("[Sidecar] Port {} is held by a process of another user (uid {}); {} "
                                           "cannot start",
                                           port, listener->uid, script_name)});
  if (!listener->pid)
    return err(PortTaken{false, fmt::format("[Sidecar] Port {} is held by a process that cannot be seen; {} cannot "
                                            "start",
                                            port, script_name)});
  const pid_t pid = *listener->pid;
  if (!runs_script(listener->argv, script_name))
    return err(PortTaken{false, fmt::format("[Sidecar] Port {} is held by another program (PID {}: {}); {} cannot "
                                            "start",
                                            port, pid, shown_command(listener->argv), script_name)});
  if (owned_by_running_app(pid))
    return err(PortTaken{false, fmt::format("[Sidecar] Port {} is held by {} of a running copy of the app (PID {}); "
                                            "it is left alone",
                                            port, script_name, pid)});

  ::kill(pid, SIGTERM);
  if (!port_frees_within(port, 2s)) {
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught, but the port is released only as the process is torn down, hence a
    // second, shorter wait.
    if (!port_frees_within(port, 1s))
      return err(PortTaken{false, fmt::format("[Sidecar] The service left on port {} (PID {}) did not end; {} cannot "
                                              "start",
                                              port, pid, script_name)});
  }
  log(log::Level::Info,
      fmt::format("[Sidecar] Ended {} left on port {} by an earlier run (PID {})", script_name, port, pid));
  return {};
}

}  // namespace pelmora::core::services
