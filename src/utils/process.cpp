/*
 * Starts child processes through posix_spawnp and, where asked, collects what they print. The
 * entry points share spawn_with and differ in what becomes of the output and in who reaps the
 * child. spawn_child leaves the pipes and the waiting to its caller, run_process drains both pipes
 * to their end and then waits, and start_detached hands the pid to a background thread. The
 * child's stdin is /dev/null in each case.
 */
#include "utils/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>

extern char** environ;

namespace pelmora {
namespace {

std::string errno_text(int code) { return std::strerror(code); }

// When extra_env names a key twice, the later entry wins.
std::vector<std::string> merged_environment(const ProcessSpec& request) {
  EnvironmentChanges changes;
  for (const auto& [k, v] : request.extra_env) changes[k] = v;
  return environment_with(changes);
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

enum class Output { Piped, Inherited, StdoutDiscarded };

Result<ChildProcess> spawn_with(const ProcessSpec& request, Output output) {
  const bool pipe_output = output == Output::Piped;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // Close-on-exec keeps these descriptors out of children that other threads start meanwhile. The
  // dup2 copies made below don't carry the flag, so this child still gets its stdout and stderr.
  if (pipe_output && (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
    int code = errno;
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      if (fd >= 0) ::close(fd);
    return err(errno_text(code));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (pipe_output) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  } else if (output == Output::StdoutDiscarded) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (request.working_dir) posix_spawn_file_actions_addchdir_np(&actions, request.working_dir->c_str());

  std::vector<std::string> argv_strings{request.program};
  argv_strings.insert(argv_strings.end(), request.args.begin(), request.args.end());
  // argv and envp point into the strings of these vectors, which must stay alive and unchanged
  // until the spawn call has returned.
  auto argv = c_strings(argv_strings);
  auto env_strings = merged_environment(request);
  auto envp = c_strings(env_strings);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, request.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its write ends: while one stays open, the pipe never reports end of
  // file and run_process would read forever.
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (rc != 0) {
    close_fd(out_pipe[0]);
    close_fd(err_pipe[0]);
    return err(errno_text(rc));
  }
  return ChildProcess{pid, out_pipe[0], err_pipe[0]};
}

}  // namespace

// Inherited entries named in changes are dropped first, then those with a value are appended. With
// A set to 1 and B without a value, A=0, B=2, C=3 becomes C=3, A=1.
std::vector<std::string> environment_with(const EnvironmentChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos && changes.count(entry.substr(0, eq))) continue;
    env.push_back(std::move(entry));
  }
  for (const auto& [key, value] : changes)
    if (value) env.push_back(key + "=" + *value);
  return env;
}

std::vector<char*> c_strings(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

Result<ChildProcess> spawn_child(const ProcessSpec& request, bool pipe_output) {
  return spawn_with(request, pipe_output ? Output::Piped : Output::Inherited);
}

// -1 stands for a child ended by a signal as well as for a failed wait; an interrupted wait is
// simply repeated.
int wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] { wait_child(pid); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays unreaped rather than ending its starter.
  }
}

Result<ProcessOutput> run_process(const ProcessSpec& request) {
  auto child = spawn_child(request, true);
  if (!child) return err(child.error());
  ProcessOutput output;
  pollfd fds[2] = {{child->out_fd, POLLIN, 0}, {child->err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&output.out, &output.err};
  int open_count = 2;
  char buf[65536];
  // Both pipes are watched at once, because a child blocked on a full stderr pipe would never
  // finish its stdout if they were read in turn.
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up also leads to a read, since data may still sit in the pipe; only a read of 0
      // bytes marks the end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so this pipe is retired while the other goes on.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);

  int status = 0;
  while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    output.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    output.signal = WTERMSIG(status);
  }
  return output;
}

Result<void> start_detached(const ProcessSpec& request) {
  // Our standard output may be a result channel (`--invoke`); a started opener must not write into it.
  auto child = spawn_with(request, Output::StdoutDiscarded);
  if (!child) return err(child.error());
  reap_in_background(child->pid);
  return {};
}

}  // namespace pelmora
