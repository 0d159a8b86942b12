#pragma once
// A loopback server that records every request it receives, and a gate that
// holds a reply back until the test lets it go.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace pelmora::testing {

struct SeenRequest {
  std::string method;
  std::string target;  // raw, as on the request line (path and query)
  std::string path;
  httplib::Headers headers;
  std::string body;

  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const;
};

class StandIn : public LoopbackServer {
 public:
  StandIn();
  // Stops the server before the record goes: a request still being handled writes to it.
  ~StandIn();
  std::vector<SeenRequest> seen() const;
  // Requests whose path is `path`.
  std::vector<SeenRequest> seen_at(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

// Replies wait on it until open(), so that only the client's own limit can end
// a held request (a safety limit of a minute ends a test that never opens it).
class Gate {
 public:
  void wait();
  void open();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace pelmora::testing
