#include "core/services/own_service.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/services/port_listener.hpp"
#include "core/services/service_secret.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::core::services {
namespace {

using namespace std::chrono_literals;

// The server's side of a loopback connection is listed once the kernel has taken
// the handshake's last packet, which it normally has before connect() returns; a
// short, bounded wait covers a slower kernel.
constexpr int kListingTries = 50;
constexpr auto kListingPause = 2ms;

}  // namespace

std::optional<std::string> foreign_listener_problem(const http::Connection& connection,
                                                    const std::filesystem::path& proc) {
  const SocketAddress server{connection.peer_ip, static_cast<std::uint16_t>(connection.peer_port)};
  const SocketAddress client{connection.local_ip, static_cast<std::uint16_t>(connection.local_port)};
  std::optional<unsigned> owner;
  for (int attempt = 0; attempt < kListingTries && !owner; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kListingPause);
    owner = connection_owner(server, client, proc);
  }
  if (!owner) {
    log::error("[Sidecar] 未发送请求: 找不到端口 {} 上连接的服务端，无法确认它属于当前用户", connection.peer_port);
    return fmt::format("无法确认本地服务端口 {} 的程序属于当前用户", connection.peer_port);
  }
  if (*owner == ::geteuid()) return std::nullopt;
  log::error("[Sidecar] 未发送请求: 本地服务端口 {} 由用户 {} 的程序监听，不是本应用的服务", connection.peer_port,
             *owner);
  return fmt::format("本地服务端口 {} 被其他用户的程序占用", connection.peer_port);
}

void address_own_service(http::Request& request) {
  add_service_secret(request.headers);
  request.check_connection = [](const http::Connection& connection) { return foreign_listener_problem(connection); };
}

}  // namespace pelmora::core::services
