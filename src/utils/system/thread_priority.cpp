#include "utils/system/thread_priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace pelmora {
namespace {

// PRIO_PROCESS with a thread id names that one thread on Linux.
id_t this_thread() { return static_cast<id_t>(::gettid()); }

}  // namespace

int this_thread_niceness() {
  errno = 0;
  const int niceness = ::getpriority(PRIO_PROCESS, this_thread());
  return errno == 0 ? niceness : 0;
}

void lower_this_thread_priority(int niceness) {
  if (this_thread_niceness() < niceness) ::setpriority(PRIO_PROCESS, this_thread(), niceness);
}

}  // namespace pelmora
