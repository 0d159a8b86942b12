#pragma once
// A loopback port whose connections are taken by the kernel and then left
// unanswered: a service that has hung. Closing it resets them all.
namespace pelmora::testing {

class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return port_; }
  // Stops listening: every waiting connection is reset.
  void close();

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace pelmora::testing
