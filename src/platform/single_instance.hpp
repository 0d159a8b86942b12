#pragma once
// One copy of the window app per user. The first start holds a lock in the user's
// runtime folder (else the app's configuration folder) and listens on a socket
// beside it; a later start finds the lock taken, asks the running copy to bring
// its window forward, and ends.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "utils/result.hpp"

namespace pelmora::platform {

class InstanceLock {
 public:
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // From now on each later start runs `come_forward` (on a thread of the lock's
  // own); starts that asked before wait in the socket's queue until then.
  void serve(std::function<void()> come_forward);

  struct State;
  explicit InstanceLock(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

enum class InstanceClaim {
  First,    // this process holds the lock
  Another,  // another copy runs; it was asked to come forward
};

struct ClaimedInstance {
  InstanceClaim claim = InstanceClaim::First;
  std::unique_ptr<InstanceLock> lock;  // First only
  bool came_forward = false;           // Another: the running copy answered
};

// Claims the lock in `folder` (created with mode 0700). The error says why no lock
// could be taken; the caller then runs without one.
Result<ClaimedInstance> claim_instance(const std::filesystem::path& folder);

// $XDG_RUNTIME_DIR/ZaliqoPelmora, else the app's configuration folder.
Result<std::filesystem::path> instance_folder();

}  // namespace pelmora::platform
