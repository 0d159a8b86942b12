#include "utils/system/process.hpp"

#include <fcntl.h>
#include <signal.h>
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
enum class Input { Nothing, Lifeline };

Result<ChildProcess> spawn_with(const ProcessSpec& request, Output output, Input input = Input::Nothing) {
  const bool pipe_output = output == Output::Piped;
  const bool lifeline = input == Input::Lifeline;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  int in_pipe[2] = {-1, -1};
  // Every end is close-on-exec: the child gets its copies through dup2, no other child gets any.
  if ((pipe_output && (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)) ||
      (lifeline && ::pipe2(in_pipe, O_CLOEXEC) != 0)) {
    int code = errno;
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
      if (fd >= 0) ::close(fd);
    return err(errno_text(code));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (lifeline)
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  else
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
  auto argv = c_strings(argv_strings);
  auto env_strings = merged_environment(request);
  auto envp = c_strings(env_strings);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, request.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  close_fd(in_pipe[0]);
  if (rc != 0) {
    close_fd(out_pipe[0]);
    close_fd(err_pipe[0]);
    close_fd(in_pipe[1]);
    return err(errno_text(rc));
  }
  return ChildProcess{pid, out_pipe[0], err_pipe[0], in_pipe[1]};
}

// How long a cancelled child gets to end on SIGTERM before SIGKILL.
constexpr int kTerminateGraceMs = 500;
// How often a run with a cancel flag looks at it.
constexpr int kCancelPollMs = 50;

// Ends a cancelled child: SIGTERM, and SIGKILL once it outstays its grace.
void end_child(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int waited = 0; waited < kTerminateGraceMs; waited += 10) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return;
    ::usleep(10'000);
  }
  ::kill(pid, SIGKILL);
  wait_child(pid);
}

}  // namespace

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

Result<ChildProcess> spawn_with_lifeline(const ProcessSpec& request) {
  return spawn_with(request, Output::Piped, Input::Lifeline);
}

bool ChildEnd::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool ChildEnd::wait_for(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return ended_; });
}

void ChildEnd::mark_ended() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

std::shared_ptr<const ChildEnd> reap_and_watch(pid_t pid) {
  auto end = std::make_shared<ChildEnd>();
  try {
    std::thread([pid, end] {
      wait_child(pid);
      end->mark_ended();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: nobody will see the end; waiters give up after their limit.
  }
  return end;
}

Result<ProcessOutput> run_process(const ProcessSpec& request, const CancelFlag* cancel) {
  auto child = spawn_child(request, true);
  if (!child) return err(child.error());
  ProcessOutput output;
  pollfd fds[2] = {{child->out_fd, POLLIN, 0}, {child->err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&output.out, &output.err};
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    if (cancel && cancel->cancelled()) {
      for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
      end_child(child->pid);
      return err(kProcessCancelledText);
    }
    int ready = ::poll(fds, 2, cancel ? kCancelPollMs : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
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
