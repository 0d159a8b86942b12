#pragma once
// Who listens on a local TCP port, read from the kernel's socket tables
// (/proc/net/tcp and tcp6) and the processes' open files.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::core::services {

struct PortListener {
  unsigned uid = 0;           // the socket's owner
  std::optional<pid_t> pid;   // a process holding the socket, when it is visible to us
  std::vector<std::string> argv;  // its command line, when visible
};

// The listener on `port` at any local address; nothing when the port is free.
// `proc` is the process file system's root (tests give another).
std::optional<PortListener> find_port_listener(std::uint16_t port,
                                               const std::filesystem::path& proc = "/proc");

}  // namespace pelmora::core::services
