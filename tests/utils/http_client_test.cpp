/*
 * Sends requests through perform to servers on the loopback address and checks the response or the
 * kind of error that comes back. A Request is plain data, often reused with a new URL, so fields
 * set earlier, such as follow_redirects or stall_timeout, still hold for the later calls of a
 * test. Handlers leave what they saw in captured locals, which are read after perform has
 * returned. Where a request must not go out at all, a hit counter or a bare listening socket shows
 * that nothing arrived.
 */
#include "utils/net/http_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "support/loopback_server.hpp"
#include "support/stand_in.hpp"

namespace pelmora::http {
namespace {

using pelmora::testing::Gate;
using pelmora::testing::LoopbackServer;

TEST(HttpClient, PostsBodyAndReadsStatusReasonAndHeaders) {
  LoopbackServer s;
  // The handler fills these by reference while perform waits for the reply, so they may be read
  // once it has returned.
  std::string seen_body, seen_type;
  s.server().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    seen_body = req.body;
    seen_type = req.get_header_value("Content-Type");
    // An error status still makes perform succeed: ok() says that a reply came, and judging the
    // status is left to the caller.
    res.status = 429;
    res.set_header("X-Test", "yes");
    res.set_content("slow down", "text/plain");
  });
  s.start();
  Request r;
  r.method = "POST";
  r.url = s.base_url() + "/echo";
  r.headers = {{"Content-Type", "application/json"}};
  r.body = R"({"a":1})";
  auto res = perform(r);
  ASSERT_TRUE(res.ok()) << res.error().message;
  EXPECT_EQ(res->status, 429);
  EXPECT_EQ(res->reason, "Too Many Requests");
  // The server set "X-Test"; asking in lower case checks that header names are matched without
  // regard to case, as HTTP demands.
  EXPECT_EQ(res->header("x-test").value_or(""), "yes");
  EXPECT_EQ(res->body, "slow down");
  EXPECT_EQ(seen_body, R"({"a":1})");
  EXPECT_EQ(seen_type, "application/json");
}

TEST(HttpClient, RedirectsFollowOnlyHttpAndStopAtTheLimit) {
  LoopbackServer s;
  s.server().Get("/to-file",
                 [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
  s.server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    // /hop/n leads to /hop/(n-1) and /hop/0 answers, so the number in the first URL is the number
    // of redirects needed.
    int n = std::stoi(req.matches[1]);
    if (n == 0)
      res.set_content("end", "text/plain");
    else
      res.set_redirect("/hop/" + std::to_string(n - 1));
  });
  s.start();

  Request r;
  r.follow_redirects = true;
  r.url = s.base_url() + "/to-file";
  auto to_file = perform(r);
  ASSERT_FALSE(to_file.ok());

  // From /hop/10 to /hop/0 takes ten redirects, the most that are followed.
  r.url = s.base_url() + "/hop/10";
  auto ten = perform(r);
  ASSERT_TRUE(ten.ok()) << ten.error().message;
  EXPECT_EQ(ten->body, "end");
  EXPECT_EQ(ten->final_url, s.base_url() + "/hop/0");

  // One redirect more than the limit: the chain would end at /hop/0 too, yet the call fails
  // instead of returning the last redirect as its result.
  r.url = s.base_url() + "/hop/11";
  auto eleven = perform(r);
  ASSERT_FALSE(eleven.ok());
  EXPECT_EQ(eleven.error().kind, ErrorKind::TooManyRedirects);

  // The scheme is checked for the first URL as well, not just for the target of a redirect.
  r.url = "file:///etc/passwd";
  EXPECT_FALSE(perform(r).ok());
}

TEST(HttpClient, ClassifiesTimeoutAndRefusedConnection) {
  Gate gate;  // declared before the server, so it outlives its handlers
  LoopbackServer s;
  s.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    gate.wait();  // only the limit can end the request
    res.set_content("late", "text/plain");
  });
  s.start();
  Request r;
  r.url = s.base_url() + "/slow";
  r.timeout = std::chrono::milliseconds(200);
  auto slow = perform(r);
  // The gate opens before the first ASSERT, which may leave the test at once; the waiting handler
  // is released either way.
  gate.open();
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error().kind, ErrorKind::Timeout);

  // A refused connection fails at once and must not be reported as the Timeout seen above,
  // although r still carries the 200 ms limit.
  r.url = "http://127.0.0.1:" + std::to_string(pelmora::testing::closed_port()) + "/";
  auto closed = perform(r);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().kind, ErrorKind::Connect);
}

TEST(HttpClient, SendsNothingForAUrlWithoutScheme) {
  LoopbackServer s;
  int hits = 0;
  s.server().Get("/x", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("x", "text/plain");
  });
  s.start();
  Request r;
  r.url = "127.0.0.1:" + std::to_string(s.port()) + "/x";
  auto res = perform(r);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().kind, ErrorKind::Other);
  EXPECT_EQ(hits, 0);
}

TEST(HttpClient, AHeaderValueWithALineBreakSendsNothing) {
  LoopbackServer s;
  int hits = 0;
  s.server().Get("/x", [&](const httplib::Request&, httplib::Response&) { ++hits; });
  s.start();
  Request r;
  r.url = s.base_url() + "/x";
  // A line break would let the value begin a header of its own; a lone line feed, a NUL and DEL
  // are refused likewise. The NUL case gives its length of 3, because a plain literal would end at
  // "a".
  for (const std::string& value :
       std::vector<std::string>{"a\r\nX-Injected: 1", "a\nb", std::string("a\0b", 3), "a\x7f"}) {
    r.headers = {{"Authorization", value}};
    auto res = perform(r);
    ASSERT_FALSE(res.ok());
    // The message names the header but not its value, which for Authorization is a credential.
    EXPECT_EQ(res.error().message, "invalid value for header Authorization");
  }
  EXPECT_EQ(hits, 0);
  r.headers = {{"Authorization", "Bearer \t密钥"}};  // tab and non-ASCII bytes pass
  EXPECT_TRUE(perform(r).ok());
  // The one hit comes from the accepted value. It also shows that the counter works, so the 0
  // above means something.
  EXPECT_EQ(hits, 1);
}

TEST(HttpClient, TheConnectionCheckSeesBothEndsAndItsRefusalSendsNoByte) {
  // A plain listener, so that whatever reached it can be read afterwards.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zero-initialised, so the port is 0 and bind lets the system pick a free one; getsockname then
  // writes the chosen port back into the same struct.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Once the socket listens, the kernel completes connections without an accept. That lets perform
  // connect on this same thread, with accept called afterwards.
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);

  Request r;
  r.method = "POST";
  r.url = "http://127.0.0.1:" + std::to_string(port) + "/secret";
  r.headers = {{"X-Secret", "s3cret"}};
  r.body = "payload";
  // Empty until the check runs, so a check that was skipped is noticed too. In the callback a
  // returned string refuses the connection and becomes the error message, while nullopt lets the
  // request go.
  std::optional<Connection> seen;
  r.check_connection = [&](const Connection& connection) -> std::optional<std::string> {
    seen = connection;
    return "not ours";
  };
  auto refused = perform(r);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::Refused);
  EXPECT_EQ(refused.error().message, "not ours");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->peer_ip, "127.0.0.1");
  EXPECT_EQ(seen->peer_port, port);
  EXPECT_EQ(seen->local_ip, "127.0.0.1");
  EXPECT_GT(seen->local_port, 0);
  // The peer port is the listener's, the local one the client's own end; equal values would mean
  // that one end was reported twice.
  EXPECT_NE(seen->local_port, port);

  // The connection stood, and ended without a byte.
  int accepted = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  char byte = 0;
  // recv gives 0 when the other side has closed with nothing left to read. A single byte of the
  // request line, the header or the body would give 1.
  EXPECT_EQ(::recv(accepted, &byte, 1, 0), 0);
  ::close(accepted);
  ::close(listener);

  // A check that lets the request go changes nothing else.
  LoopbackServer s;
  s.server().Post("/echo",
                  [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
  s.start();
  // Method, header and body are still those of the refused request, so the payload coming back
  // shows that the refusal left r usable.
  r.url = s.base_url() + "/echo";
  r.check_connection = [&](const Connection& connection) -> std::optional<std::string> {
    seen = connection;
    return std::nullopt;
  };
  auto passed = perform(r);
  ASSERT_TRUE(passed.ok()) << passed.error().message;
  EXPECT_EQ(passed->body, "payload");
  EXPECT_EQ(seen->peer_port, s.port());
}

TEST(HttpClient, HeadersOnlyKeepsStatusAndFinalUrlWithoutTheBody) {
  LoopbackServer s;
  s.server().Get("/start", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/page");
    res.set_content("moved", "text/plain");  // a redirect's own body does not end the transfer
  });
  s.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    // A body of 1 MiB makes a difference between stopping after the headers and reading to the
    // end.
    res.set_content(std::string(1 << 20, 'x'), "text/html");
  });
  // A 204 reply has no body, so a transfer that waited for the first body byte before ending would
  // miss this case.
  s.server().Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  s.start();
  Request r;
  r.follow_redirects = true;
  r.headers_only = true;
  r.url = s.base_url() + "/start";
  auto res = perform(r);
  ASSERT_TRUE(res.ok()) << res.error().message;
  // The status belongs to the last reply, not to the redirect before it, and a 404 counts as a
  // reply like any other.
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(res->final_url, s.base_url() + "/page");
  EXPECT_TRUE(res->body.empty());

  r.url = s.base_url() + "/empty";
  auto empty = perform(r);
  ASSERT_TRUE(empty.ok()) << empty.error().message;
  EXPECT_EQ(empty->status, 204);
}

TEST(HttpClient, StallLimitEndsASilentTransferButNotASlowOne) {
  Gate gate;  // declared before the server, so it outlives its handlers
  LoopbackServer s;
  s.server().Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
    gate.wait();  // only the limit can end the request
    res.set_content("late", "text/plain");
  });
  s.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
      // offset is the number of bytes sent so far. Fifteen bytes with a pause of 100 ms before
      // each take at least 1.5 s, longer than the 1 s limit as a whole, though each pause is far
      // below it.
      if (offset >= 15) {
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      sink.write("x", 1);
      return true;
    });
  });
  s.start();

  Request r;
  r.stall_timeout = std::chrono::seconds(1);
  r.url = s.base_url() + "/silent";
  auto silent = perform(r);
  // Opened ahead of the ASSERT, so the handler can end even if the test stops there.
  gate.open();
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(silent.error().message, "transfer stalled: nothing received for 1s");

  // A byte every 100 ms keeps a 1 s limit from firing, however long the whole takes
  // (a loaded machine may stretch a gap a long way before it reaches the limit).
  r.url = s.base_url() + "/slow";
  auto slow = perform(r);
  ASSERT_TRUE(slow.ok()) << slow.error().message;
  EXPECT_EQ(slow->body, std::string(15, 'x'));
}

}  // namespace
}  // namespace pelmora::http
