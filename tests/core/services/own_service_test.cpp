// Requests to the local services reach only a listener of this user.
#include "core/services/own_service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/services/port_listener.hpp"
#include "core/services/service_secret.hpp"
#include "support/foreign_listener.hpp"
#include "support/loopback_server.hpp"
#include "support/other_user.hpp"
#include "support/temp_home.hpp"

namespace pelmora::core::services {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::write_file;

// The owner is the uid of the row whose local address is the server and whose remote address is
// the client. The client's own row holds the same pair the other way round, so a lookup that
// ignored direction could return 1000 instead of 65534.
TEST(ConnectionOwner, FindsTheServersSideOfTheConnectionInEitherTable) {
  // Server 127.0.0.1:38081 (0100007F:94C1), client 127.0.0.1:54321 (D431); the tables
  // list both sides of a loopback connection, and the listener too.
  const std::string header =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  // The listener, client and server rows carry different uids (4000, 1000, 65534), so picking the
  // wrong row shows up as a wrong number.
  const std::string listener =
      "   0: 0100007F:94C1 00000000:0000 0A 00000000:00000000 00:00000000 00000000  4000 0 1 1\n";
  const std::string client_side =
      "   1: 0100007F:D431 0100007F:94C1 01 00000000:00000000 00:00000000 00000000  1000 0 2 1\n";
  const std::string server_side =
      "   2: 0100007F:94C1 0100007F:D431 01 00000000:00000000 00:00000000 00000000  65534 0 3 1\n";
  // A dual-stack socket is listed in tcp6 even for an IPv4 peer. The address is then the mapped
  // form: the word FFFF0000 followed by the same 0100007F as in the IPv4 table.
  const std::string mapped_server_side =
      "   0: 0000000000000000FFFF00000100007F:94C1 0000000000000000FFFF00000100007F:D431 01 00000000:00000000 "
      "00:00000000 00000000  65534 0 4 1\n";
  const std::string ipv6_server_side =
      "   0: 00000000000000000000000001000000:94C1 00000000000000000000000001000000:D431 01 00000000:00000000 "
      "00:00000000 00000000  777 0 5 1\n";
  // An empty owner means that no row may match. The cut line keeps 30 characters and stops at
  // "0100007F:D", inside the remote port, so it must be passed over rather than read as a shorter
  // port.
  struct Case {
    const char* what;
    std::string tcp, tcp6;
    std::string ip;
    std::optional<unsigned> owner;
  } cases[] = {
      {"IPv4", listener + client_side + server_side, "", "127.0.0.1", 65534u},
      {"held by a dual-stack socket", listener + client_side, mapped_server_side, "127.0.0.1", 65534u},
      {"IPv6", "", ipv6_server_side, "::1", 777u},
      {"only our own side is listed", listener + client_side, "", "127.0.0.1", std::nullopt},
      {"a cut line", listener + server_side.substr(0, 30) + "\n", "", "127.0.0.1", std::nullopt},
  };
  for (const auto& c : cases) {
    TempHome home;
    const fs::path proc = home.dir() / "proc";
    write_file(proc / "net" / "tcp", header + c.tcp);
    write_file(proc / "net" / "tcp6", header + c.tcp6);
    EXPECT_EQ(connection_owner({c.ip, 38081}, {c.ip, 54321}, proc), c.owner) << c.what;
  }
}

TEST(OwnService, AListenerOfThisUserGetsTheRequestWithTheSecret) {
  TempHome home;
  const std::string secret = *service_secret();
  testing::LoopbackServer server;
  std::string seen_secret;
  server.server().Get("/health", [&](const httplib::Request& req, httplib::Response& res) {
    seen_secret = req.get_header_value("X-Pelmora-Secret");
    // A status other than the usual 200 shows that the reply came from this handler.
    res.status = 204;
  });
  server.start();
  http::Request request;
  request.url = server.base_url() + "/health";
  // The test sets no header itself, so the secret the handler sees can come only from addressing
  // the request this way before it is performed.
  address_own_service(request);
  auto reply = http::perform(request);
  ASSERT_TRUE(reply.ok()) << reply.error().message;
  EXPECT_EQ(reply->status, 204);
  EXPECT_EQ(seen_secret, secret);
}

TEST(OwnService, AListenerOfAnotherUserGetsNoByte) {
  if (auto problem = testing::other_user_problem(); !problem.empty()) GTEST_SKIP() << problem;
  TempHome home;
  ASSERT_TRUE(service_secret().ok());
  testing::ForeignListener foreign;
  // GET goes without a body and POST with one, so both shapes of request are held to the same
  // refusal.
  for (const char* method : {"GET", "POST"}) {
    http::Request request;
    request.method = method;
    request.url = "http://127.0.0.1:" + std::to_string(foreign.port()) + "/transcribe";
    if (std::string(method) == "POST") request.body = R"({"audio_path":"/tmp/a.wav"})";
    address_own_service(request);
    auto reply = http::perform(request);
    ASSERT_FALSE(reply.ok()) << method << ": the other user's listener answered " << reply->status;
    EXPECT_EQ(reply.error().kind, http::ErrorKind::Refused);
    EXPECT_EQ(reply.error().message, "本地服务端口 " + std::to_string(foreign.port()) + " 被其他用户的程序占用");
  }
  const auto counts = foreign.counts();
  EXPECT_EQ(counts.connections, 2);  // the connections stood: the check is on their server end
  // The count is read after both requests, so it covers the request lines and headers as well as
  // the POST body.
  EXPECT_EQ(counts.bytes, 0);
}

}  // namespace
}  // namespace pelmora::core::services
