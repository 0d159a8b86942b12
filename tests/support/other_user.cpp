/*
 * Forks a child that gives up root for nobody, runs the step there and returns its result as the
 * exit status. What the step changes in memory stays in the child.
 */
#include "support/other_user.hpp"

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace pelmora::testing {

std::string other_user_problem() {
  if (::geteuid() != 0) return "playing another user needs root (to become nobody); skipped";
  if (!::getpwnam("nobody")) return "there is no user nobody; skipped";
  return {};
}

bool run_as_other_user(const std::function<bool()>& step) {
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return false;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // Groups go before the user id, since after setuid the process may no longer change them. Exit
    // code 2 reads as false in the parent.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    ::_exit(step() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SharedTempFolder::SharedTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-shared-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // mkdtemp has filled in the name in place, with mode 0700, so the folder must be opened to other
  // users next.
  path_ = pattern;
  ::chmod(path_.c_str(), 01777);
  ::setenv("TMPDIR", path_.c_str(), 1);
}

SharedTempFolder::~SharedTempFolder() {
  ::unsetenv("TMPDIR");
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace pelmora::testing
