#pragma once
// A listener on a loopback port that another local user ("nobody") holds, in a
// child process: it takes every connection, counts what it receives, and answers
// any complete request head with 200, as a program that took a service's port
// would. Needs root (see other_user.hpp).
#include <sys/types.h>

#include <cstdint>

namespace pelmora::testing {

class ForeignListener {
 public:
  // Listens on `port` (0: any free port); throws when it cannot.
  explicit ForeignListener(std::uint16_t port = 0);
  ~ForeignListener();
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;

  std::uint16_t port() const { return port_; }

  struct Counts {
    long connections = 0;
    long bytes = 0;
  };
  // Everything that arrived until now, read to its end first.
  Counts counts();

 private:
  pid_t child_ = -1;
  int control_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace pelmora::testing
