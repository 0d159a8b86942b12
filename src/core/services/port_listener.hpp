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
  unsigned uid = 0;               // the socket's owner
  std::optional<pid_t> pid;       // a process holding the socket, when it is visible to us
  std::vector<std::string> argv;  // its command line, when visible
};

// The listener on `port` at any local address; nothing when the port is free.
// `proc` is the process file system's root (tests give another).
std::optional<PortListener> find_port_listener(std::uint16_t port, const std::filesystem::path& proc = "/proc");

// One end of a TCP connection: a numeric IPv4 or IPv6 address and a port.
struct SocketAddress {
  std::string ip;
  std::uint16_t port = 0;
};

// The owner (uid) of the server's side of one connection: the socket whose local end
// is `server` and whose remote end is `client`. Nothing when no such socket is listed.
std::optional<unsigned> connection_owner(const SocketAddress& server, const SocketAddress& client,
                                         const std::filesystem::path& proc = "/proc");

}  // namespace pelmora::core::services
