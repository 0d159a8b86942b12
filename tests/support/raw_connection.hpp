#pragma once
// A raw connection to a loopback port, for requests no HTTP client would send
// and for clients that hang up halfway.
#include <string>

namespace pelmora::testing {

class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  void send(const std::string& bytes);
  // What the server sends until it closes (or 10 s of silence).
  std::string receive();
  // What the server sends until `needle` shows (or it closes, or 10 s of silence).
  std::string receive_until(const std::string& needle);
  // Hangs up.
  void close();

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace pelmora::testing
