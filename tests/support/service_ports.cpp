/*
 * Guards the two fixed service ports with an exclusive file lock and probes them over HTTP, and
 * finds the service processes of an app by scanning /proc. The lock is taken first and the ports
 * are probed after it, so a service started by another lock holder is not mistaken for a stray
 * one.
 */
#include "support/service_ports.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "support/eventually.hpp"
#include "utils/net/http_client.hpp"

namespace pelmora::testing {
namespace {

using namespace std::chrono_literals;

bool port_answers(int port, const std::string& path) {
  http::Request r;
  r.url = "http://127.0.0.1:" + std::to_string(port) + path;
  r.timeout = 2s;
  return http::perform(r).ok();
}

}  // namespace

ServicePortsLock::ServicePortsLock() {
  // Close-on-exec keeps started programs from inheriting the descriptor, which would hold the lock
  // after this process closes it.
  fd_ = ::open("/tmp/pelmora-local-services.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot take the services lock");
  }
  // The destructor does not run when a constructor throws, so the descriptor is closed here by
  // hand.
  if (service_ports_answer()) {
    ::close(fd_);
    throw std::runtime_error("something already listens on 127.0.0.1:38080 or :38081; stop it and run again");
  }
}

ServicePortsLock::~ServicePortsLock() { ::close(fd_); }

bool service_ports_answer() { return port_answers(38080, "/health") || port_answers(38081, "/"); }

void wait_until_service_ports_free() {
  eventually([] { return !service_ports_answer(); }, kStateDeadline, 20ms);
}

std::vector<pid_t> service_processes(pid_t app) {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process may end between the listing and this read; it is then skipped.
    if (!std::getline(stat, line)) continue;
    // "pid (command) state ppid ...": the command may hold spaces and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    // For "42 (a) b) S 7 ..." the text after the last parenthesis gives state S and parent 7.
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
    if (ppid != app) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (args.find(".py") != std::string::npos) children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

}  // namespace pelmora::testing
