#include "core/services/port_listener.hpp"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace pelmora::core::services {
namespace fs = std::filesystem;
namespace {

// The socket tables list every socket of the host; a longer one is read cut.
constexpr std::size_t kMaxTableLines = 200'000;
constexpr std::size_t kMaxCommandLineBytes = 64 * 1024;
constexpr std::string_view kListenState = "0A";

struct Socket {
  unsigned uid = 0;
  std::string inode;
};

bool hex_value(std::string_view text, unsigned long& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

// One line of a table: "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...".
std::optional<Socket> listening_on(const std::string& line, std::uint16_t port) {
  std::istringstream fields(line);
  std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
  if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
    return std::nullopt;
  if (state != kListenState) return std::nullopt;
  const auto colon = local.rfind(':');
  unsigned long local_port = 0;
  if (colon == std::string::npos || !hex_value(std::string_view(local).substr(colon + 1), local_port) ||
      local_port != port)
    return std::nullopt;
  unsigned long owner = 0;
  auto [end, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), owner);
  if (ec != std::errc() || end != uid.data() + uid.size()) return std::nullopt;
  return Socket{static_cast<unsigned>(owner), inode};
}

std::optional<Socket> find_socket(std::uint16_t port, const fs::path& proc) {
  for (const char* table : {"net/tcp", "net/tcp6"}) {
    std::ifstream in(proc / table);
    std::string line;
    for (std::size_t n = 0; n < kMaxTableLines && std::getline(in, line); ++n)
      if (auto socket = listening_on(line, port)) return socket;
  }
  return std::nullopt;
}

std::vector<std::string> command_line(const fs::path& process) {
  std::ifstream in(process / "cmdline", std::ios::binary);
  std::string bytes(kMaxCommandLineBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  std::vector<std::string> argv;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    argv.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return argv;
}

// The first process with the socket among its open files; only our own
// processes' files can be read, which is all that matters here.
std::optional<pid_t> holder_of(const std::string& inode, const fs::path& proc) {
  const std::string target = "socket:[" + inode + "]";
  std::error_code ec;
  for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    pid_t pid = 0;
    auto [last, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parsed != std::errc() || last != name.data() + name.size()) continue;
    std::error_code fd_ec;
    for (fs::directory_iterator fd(it->path() / "fd", fd_ec), fds_end; !fd_ec && fd != fds_end; fd.increment(fd_ec)) {
      std::error_code link_ec;
      if (fs::read_symlink(fd->path(), link_ec).native() == target) return pid;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<PortListener> find_port_listener(std::uint16_t port, const fs::path& proc) {
  auto socket = find_socket(port, proc);
  if (!socket) return std::nullopt;
  PortListener listener{socket->uid, holder_of(socket->inode, proc), {}};
  if (listener.pid) listener.argv = command_line(proc / std::to_string(*listener.pid));
  return listener;
}

}  // namespace pelmora::core::services
