#include "core/services/port_listener.hpp"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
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

// One line of a table: "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...".
struct TableRow {
  std::string local;  // "ADDRESS:PORT", both in hex as the kernel writes them
  std::string remote;
  std::string state;
  unsigned uid = 0;
  std::string inode;
};

bool hex_value(std::string_view text, unsigned long& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

std::optional<TableRow> parse_row(const std::string& line) {
  std::istringstream fields(line);
  std::string slot, queues, timer, retransmits, uid, timeout;
  TableRow row;
  if (!(fields >> slot >> row.local >> row.remote >> row.state >> queues >> timer >> retransmits >> uid >> timeout >>
        row.inode))
    return std::nullopt;
  unsigned long owner = 0;
  auto [end, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), owner);
  if (ec != std::errc() || end != uid.data() + uid.size()) return std::nullopt;
  row.uid = static_cast<unsigned>(owner);
  return row;
}

bool has_port(const std::string& end, std::uint16_t port) {
  const auto colon = end.rfind(':');
  unsigned long value = 0;
  return colon != std::string::npos && hex_value(std::string_view(end).substr(colon + 1), value) && value == port;
}

// Calls `visit` with each row of both tables until it answers true.
template <typename Visit>
void for_each_row(const fs::path& proc, Visit visit) {
  for (const char* table : {"net/tcp", "net/tcp6"}) {
    std::ifstream in(proc / table);
    std::string line;
    for (std::size_t n = 0; n < kMaxTableLines && std::getline(in, line); ++n)
      if (auto row = parse_row(line); row && visit(*row)) return;
  }
}

std::optional<Socket> find_socket(std::uint16_t port, const fs::path& proc) {
  std::optional<Socket> found;
  for_each_row(proc, [&](const TableRow& row) {
    if (row.state != kListenState || !has_port(row.local, port)) return false;
    found = Socket{row.uid, row.inode};
    return true;
  });
  return found;
}

// The kernel writes an address as its 32-bit words in the host's byte order, in hex.
std::string table_words(const unsigned char* bytes, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; i += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes + i, 4);
    char text[9];
    std::snprintf(text, sizeof text, "%08X", word);
    out += text;
  }
  return out;
}

// How the tables write `address`: one form for IPv6, two for IPv4 (plain, and
// mapped into IPv6 where a dual-stack socket holds it).
std::vector<std::string> table_forms(const SocketAddress& address) {
  char port[6];
  std::snprintf(port, sizeof port, "%04X", address.port);
  std::array<unsigned char, 16> bytes{};
  if (::inet_pton(AF_INET, address.ip.c_str(), bytes.data()) == 1) {
    std::array<unsigned char, 16> mapped{};
    mapped[10] = mapped[11] = 0xFF;
    std::memcpy(mapped.data() + 12, bytes.data(), 4);
    return {table_words(bytes.data(), 4) + ":" + port, table_words(mapped.data(), 16) + ":" + port};
  }
  if (::inet_pton(AF_INET6, address.ip.c_str(), bytes.data()) == 1) return {table_words(bytes.data(), 16) + ":" + port};
  return {};
}

bool is_one_of(const std::string& text, const std::vector<std::string>& forms) {
  for (const auto& form : forms)
    if (text == form) return true;
  return false;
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

std::optional<unsigned> connection_owner(const SocketAddress& server, const SocketAddress& client,
                                         const fs::path& proc) {
  const auto server_forms = table_forms(server);
  const auto client_forms = table_forms(client);
  std::optional<unsigned> owner;
  for_each_row(proc, [&](const TableRow& row) {
    if (!is_one_of(row.local, server_forms) || !is_one_of(row.remote, client_forms)) return false;
    owner = row.uid;
    return true;
  });
  return owner;
}

std::optional<PortListener> find_port_listener(std::uint16_t port, const fs::path& proc) {
  auto socket = find_socket(port, proc);
  if (!socket) return std::nullopt;
  PortListener listener{socket->uid, holder_of(socket->inode, proc), {}};
  if (listener.pid) listener.argv = command_line(proc / std::to_string(*listener.pid));
  return listener;
}

}  // namespace pelmora::core::services
