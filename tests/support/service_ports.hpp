#pragma once
// The two local Python services listen on fixed loopback ports (38080, 38081).
// Tests that start them, directly or through the app, hold this machine-wide lock
// meanwhile, so parallel runs never fight over the ports.
#include <sys/types.h>

#include <vector>

namespace pelmora::testing {

class ServicePortsLock {
 public:
  // Waits for the lock; throws when it cannot be taken or something already listens.
  ServicePortsLock();
  ~ServicePortsLock();
  ServicePortsLock(const ServicePortsLock&) = delete;
  ServicePortsLock& operator=(const ServicePortsLock&) = delete;

 private:
  int fd_ = -1;
};

// Whether either service port answers.
bool service_ports_answer();
// Waits (bounded) until neither port answers.
void wait_until_service_ports_free();
// The app's children that run a Python script (its two services), from /proc.
std::vector<pid_t> service_processes(pid_t app);

}  // namespace pelmora::testing
