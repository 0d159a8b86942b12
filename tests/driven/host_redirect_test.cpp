/*
 * Sends one request through the app's HTTP client to a named host and checks that a loopback
 * server answers both it and the redirect that follows.
 */
#include "support/driven/host_redirect.hpp"

#include <gtest/gtest.h>

#include "support/loopback_server.hpp"
#include "utils/net/http_client.hpp"

namespace pelmora::driven {
namespace {

using pelmora::testing::LoopbackServer;

// The app's own client, unchanged: the redirection sits below it, in the executable.
TEST(HostRedirect, SendsANamedHostToLoopbackWithItsNameAndRedirects) {
  LoopbackServer s;
  std::vector<std::string> hosts;
  s.server().Get("/s/1", [&](const httplib::Request& req, httplib::Response& res) {
    hosts.push_back(req.get_header_value("Host"));
    res.set_redirect("/video/1");
  });
  s.server().Get("/video/1", [&](const httplib::Request& req, httplib::Response& res) {
    hosts.push_back(req.get_header_value("Host"));
    res.set_content("page", "text/html");
  });
  s.start();
  // The 80 is the port implied by the http URL; the last number is the loopback server's own port.
  redirect_hosts({"v.zaliqo.com:80:127.0.0.1:" + std::to_string(s.port())});
  http::Request r;
  r.follow_redirects = true;
  r.url = "http://v.zaliqo.com/s/1";
  auto res = http::perform(r);
  // Emptied before the assertions, because a failing ASSERT_TRUE returns from the test at once.
  redirect_hosts({});
  ASSERT_TRUE(res.ok()) << res.error().message;
  EXPECT_EQ(res->body, "page");
  EXPECT_EQ(res->final_url, "http://v.zaliqo.com/video/1");
  // One entry per hop: the relative redirect keeps the name, not 127.0.0.1.
  EXPECT_EQ(hosts, (std::vector<std::string>{"v.zaliqo.com", "v.zaliqo.com"}));
}

}  // namespace
}  // namespace pelmora::driven
