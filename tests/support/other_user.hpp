#pragma once
// Plays another local user: runs a step in a child process as "nobody".
#include <functional>
#include <string>

namespace pelmora::testing {

// Why another user cannot be played here (empty when it can): only root can become nobody.
std::string other_user_problem();

// Runs `step` in a forked child as nobody; true when it returned true there.
bool run_as_other_user(const std::function<bool()>& step);

// A fresh folder standing in for the shared temporary folder (mode 1777, like /tmp),
// set as TMPDIR while it lives.
class SharedTempFolder {
 public:
  SharedTempFolder();
  ~SharedTempFolder();
  SharedTempFolder(const SharedTempFolder&) = delete;
  SharedTempFolder& operator=(const SharedTempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace pelmora::testing
