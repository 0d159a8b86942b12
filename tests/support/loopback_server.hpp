#pragma once
// A cpp-httplib server on 127.0.0.1 with a free port, running on its own thread.
#include <httplib.h>

#include <string>
#include <thread>

namespace pelmora::testing {

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Register routes before start().
  httplib::Server& server() { return server_; }
  void start();
  void stop();
  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (bound briefly, then released).
int closed_port();

}  // namespace pelmora::testing
