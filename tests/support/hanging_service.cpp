/*
 * A background thread polls the loopback listener, its clients and a wake pipe, and gathers each
 * client's bytes until a request head is complete. The first line of that head joins a list
 * guarded by a mutex, since tests read it from their own threads; the count of open connections is
 * atomic. The loop ends when the destructor writes to the pipe.
 */
#include "support/hanging_service.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

namespace pelmora::testing {

HangingService::HangingService(std::string held_path) : held_path_(std::move(held_path)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0 here, so the kernel picks a free one and getsockname reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot listen on a loopback port");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HangingService::~HangingService() {
  (void)!::write(wake_[1], "x", 1);
  // Joined before the descriptors are closed, as the loop still polls them until it sees the wake
  // byte.
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::vector<std::string> HangingService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HangingService::serve() {
  std::map<int, std::string> clients;  // what each has sent until its request's head ended
  for (;;) {
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const auto& [fd, _] : clients) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        clients[fd];
        ++open_;
      }
    }
    // `fds` was built before the accept, so a new client is first read in the next round.
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      char buffer[4096];
      ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        ::close(fds[i].fd);
        clients.erase(fds[i].fd);
        --open_;
        continue;
      }
      std::string& seen = clients[fds[i].fd];
      // Tested before the append, so a head is recorded only when this read completes it; body
      // bytes that follow add no second line.
      const bool head_done = seen.find("\r\n\r\n") != std::string::npos;
      seen.append(buffer, static_cast<std::size_t>(got));
      if (!head_done && seen.find("\r\n\r\n") != std::string::npos) {
        const std::string line = seen.substr(0, seen.find("\r\n"));
        {
          std::lock_guard lock(mutex_);
          requests_.push_back(line);
        }
        // In "POST /download HTTP/1.1" the space is at 4, so the path starts at 5. An empty held
        // path compares zero characters and matches.
        const auto path_at = line.find(' ') + 1;
        if (line.compare(path_at, held_path_.size(), held_path_) != 0) {
          const std::string refusal = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          (void)!::send(fds[i].fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
          ::shutdown(fds[i].fd, SHUT_WR);
        }
      }
    }
  }
  for (const auto& [fd, _] : clients) ::close(fd);
}

}  // namespace pelmora::testing
