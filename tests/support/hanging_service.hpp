#pragma once
// A loopback HTTP service that reads each request and never answers: a slow
// transfer held open for as long as the client stays. It counts the requests it
// read and the connections still open, so a test sees a client hang up.
// Requests for other paths than the held one are answered 404 at once.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelmora::testing {

class HangingService {
 public:
  // Holds the requests whose path starts with `held_path` (all when empty).
  explicit HangingService(std::string held_path = {});
  ~HangingService();
  HangingService(const HangingService&) = delete;
  HangingService& operator=(const HangingService&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The request lines ("POST /download HTTP/1.1") of every request read so far.
  std::vector<std::string> requests() const;
  // Connections the client has not closed yet.
  int open_connections() const { return open_.load(); }

 private:
  void serve();

  std::string held_path_;
  int listen_fd_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<int> open_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace pelmora::testing
