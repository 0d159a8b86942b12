#include "core/services/stale_service.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/services/port_listener.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::core::services {
namespace {

using namespace std::chrono_literals;

bool runs_script(const std::vector<std::string>& argv, std::string_view script_name) {
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (std::filesystem::path(argv[i]).filename() == script_name) return true;
  return false;
}

std::string shown_command(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& arg : argv) text += (text.empty() ? "" : " ") + arg;
  return utf8_lossy(text.substr(0, 200));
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

Result<void> free_port_for_service(std::uint16_t port, std::string_view script_name, const LogLine& log) {
  auto listener = find_port_listener(port);
  if (!listener) return {};
  if (listener->uid != ::getuid())
    return err(fmt::format("[Sidecar] Port {} is held by a process of another user (uid {}); {} cannot start", port,
                           listener->uid, script_name));
  if (!listener->pid)
    return err(fmt::format("[Sidecar] Port {} is held by a process that cannot be seen; {} cannot start", port,
                           script_name));
  const pid_t pid = *listener->pid;
  if (!runs_script(listener->argv, script_name))
    return err(fmt::format("[Sidecar] Port {} is held by another program (PID {}: {}); {} cannot start", port, pid,
                           shown_command(listener->argv), script_name));

  ::kill(pid, SIGTERM);
  if (!port_frees_within(port, 2s)) {
    ::kill(pid, SIGKILL);
    if (!port_frees_within(port, 1s))
      return err(fmt::format("[Sidecar] The service left on port {} (PID {}) did not end; {} cannot start", port,
                             pid, script_name));
  }
  log(log::Level::Info, fmt::format("[Sidecar] Ended {} left on port {} by an earlier run (PID {})", script_name,
                                    port, pid));
  return {};
}

}  // namespace pelmora::core::services
