/*
 * Forks a child that becomes the user nobody, listens on loopback and counts what arrives, while
 * the parent talks to it over a socket pair. The child first sends one "ready" or "fail" line,
 * which the constructor waits for; after that each byte from counts() is answered with a line of
 * totals.
 */
#include "support/foreign_listener.hpp"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmora::testing {
namespace {

constexpr std::string_view kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

void write_line(int fd, const std::string& line) {
  const std::string text = line + "\n";
  (void)::write(fd, text.data(), text.size());
}

// Reads single bytes so that nothing past the newline is taken. At end of file it returns what it
// has, so a child that died early yields a line without "ready ".
std::string read_line(int fd) {
  std::string line;
  char ch = 0;
  while (::read(fd, &ch, 1) == 1 && ch != '\n') line += ch;
  return line;
}

// The child's whole life: listen as nobody, then count until the control socket closes.
[[noreturn]] void serve(int control, std::uint16_t port, uid_t uid, gid_t gid) {
  // Groups and gid must change before the uid, since giving up root also gives up the right to
  // change them.
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
    write_line(control, "fail cannot become nobody");
    ::_exit(2);
  }
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  // getsockname() overwrites `address`, so with port 0 the ready line names the port the kernel
  // chose.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    write_line(control, "fail cannot listen");
    ::_exit(2);
  }
  write_line(control, "ready " + std::to_string(ntohs(address.sin_port)));

  long connections = 0, bytes = 0;
  std::map<int, std::string> clients;  // socket -> what it sent
  // One round over everything readable; true when something was.
  auto take = [&](int wait_ms, bool& control_ready) {
    // Rebuilt each round: control at 0, the listener at 1, clients from 2. A client accepted in
    // this round is first read in the next.
    std::vector<pollfd> fds{{control, POLLIN, 0}, {listener, POLLIN, 0}};
    for (const auto& [fd, _] : clients) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), wait_ms) <= 0) return false;
    // A hangup counts as well, so the parent closing its end leads to the failed read that ends
    // the child.
    control_ready = fds[0].revents != 0;
    bool any = false;
    if (fds[1].revents & POLLIN) {
      int client = ::accept(listener, nullptr, nullptr);
      if (client >= 0) {
        ++connections;
        clients[client];
        any = true;
      }
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      any = true;
      char buffer[4096];
      ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      std::string& seen = clients[fds[i].fd];
      if (n > 0) {
        bytes += n;
        seen.append(buffer, static_cast<std::size_t>(n));
      }
      // The head may arrive in pieces, so the search covers everything received so far.
      if (n <= 0 || seen.find("\r\n\r\n") != std::string::npos) {
        if (n > 0) (void)::send(fds[i].fd, kOk.data(), kOk.size(), MSG_NOSIGNAL);
        ::close(fds[i].fd);
        clients.erase(fds[i].fd);
      }
    }
    return any;
  };
  for (;;) {
    bool control_ready = false;
    take(-1, control_ready);
    if (!control_ready) continue;
    char request = 0;
    if (::read(control, &request, 1) != 1) ::_exit(0);
    bool ignored = false;
    // Repeats without waiting until a round finds nothing, so data that has already arrived is in
    // the totals.
    while (take(0, ignored)) {
    }
    write_line(control, std::to_string(connections) + " " + std::to_string(bytes));
  }
}

}  // namespace

ForeignListener::ForeignListener(std::uint16_t port) {
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) throw std::runtime_error("there is no user nobody");
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair failed");
  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    ::close(pair[0]);
    serve(pair[1], port, uid, gid);
  }
  ::close(pair[1]);
  control_ = pair[0];
  // The child's end is closed here by now; otherwise its death would not show as end of file and
  // this read would hang.
  const std::string ready = read_line(control_);
  if (ready.rfind("ready ", 0) != 0) {
    ::close(control_);
    ::waitpid(child_, nullptr, 0);
    throw std::runtime_error("the other user's listener did not start: " + ready);
  }
  port_ = static_cast<std::uint16_t>(std::stoi(ready.substr(6)));
}

ForeignListener::~ForeignListener() {
  ::close(control_);
  ::kill(child_, SIGKILL);
  ::waitpid(child_, nullptr, 0);
}

ForeignListener::Counts ForeignListener::counts() {
  (void)::write(control_, "?", 1);
  Counts counts;
  // "3 120" means 3 connections and 120 bytes.
  std::sscanf(read_line(control_).c_str(), "%ld %ld", &counts.connections, &counts.bytes);
  return counts;
}

}  // namespace pelmora::testing
