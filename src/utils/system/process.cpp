#include "utils/system/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "utils/files/file_read.hpp"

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

// The file posix_spawnp would run: a name holding a slash as it is, any other
// the first executable regular file of that name along PATH.
Result<std::string> program_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  int failure = ENOENT;
  if (program.empty()) return err(errno_text(failure));
  const char* search = std::getenv("PATH");
  std::string_view dirs = search ? search : "/bin:/usr/bin";
  while (true) {
    const auto colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    const std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + program;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      failure = EACCES;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return err(errno_text(failure));
}

// The resource limits a forked child gets before its exec.
struct ChildLimits {
  std::optional<std::uint64_t> data_bytes;
  // Processor time, whole seconds: SIGXCPU at it, SIGKILL a second later.
  std::optional<rlim_t> cpu_seconds;
};

// Starts a child whose standard input is empty and whose output goes to the two
// descriptors, with fork and exec: posix_spawn cannot set the child's limits.
// Between the two the child makes only async-signal-safe calls, with every signal
// blocked until the exec; a failed exec sends its errno back through a
// close-on-exec pipe.
Result<pid_t> fork_with_limits(const std::string& path, std::vector<char*>& argv, std::vector<char*>& envp,
                               int out_fd, int err_fd, const std::optional<std::filesystem::path>& working_dir,
                               const ChildLimits& limits) {
  rlimit data{};
  if (::getrlimit(RLIMIT_DATA, &data) != 0) return err(errno_text(errno));
  if (limits.data_bytes) {
    const rlim_t wanted = static_cast<rlim_t>(*limits.data_bytes);
    data.rlim_cur = data.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, data.rlim_max);
    data.rlim_max = data.rlim_cur;
  }
  // A child ended at its processor limit leaves no core file behind.
  const rlimit cpu{limits.cpu_seconds.value_or(RLIM_INFINITY),
                   limits.cpu_seconds ? *limits.cpu_seconds + 1 : RLIM_INFINITY};
  const rlimit no_core{0, 0};
  const char* dir = working_dir ? working_dir->c_str() : nullptr;
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) return err(errno_text(errno));
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int code = errno;
    ::close(null_fd);
    return err(errno_text(code));
  }
  sigset_t all, before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setrlimit(RLIMIT_DATA, &data) == 0 && ::setrlimit(RLIMIT_CPU, &cpu) == 0 &&
        (!limits.cpu_seconds || ::setrlimit(RLIMIT_CORE, &no_core) == 0) && ::dup2(null_fd, STDIN_FILENO) >= 0 &&
        ::dup2(out_fd, STDOUT_FILENO) >= 0 && ::dup2(err_fd, STDERR_FILENO) >= 0 && (!dir || ::chdir(dir) == 0)) {
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      ::execve(path.c_str(), argv.data(), envp.data());
    }
    const int code = errno;
    (void)!::write(report[1], &code, sizeof code);
    ::_exit(127);
  }
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(null_fd);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return err(errno_text(fork_error));
  }
  int code = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof code)) {
    wait_child(pid);
    return err(errno_text(code));
  }
  return pid;
}

// With limits the child is started by fork_with_limits, which pipes its output
// and gives it no input; otherwise by posix_spawnp.
Result<ChildProcess> spawn_with(const ProcessSpec& request, Output output, Input input = Input::Nothing,
                                const ChildLimits& limits = {}) {
  const bool pipe_output = output == Output::Piped;
  const bool lifeline = input == Input::Lifeline;
  const bool forked = (limits.data_bytes || limits.cpu_seconds) && pipe_output && !lifeline;
  Result<std::string> path = forked ? program_path(request.program) : Result<std::string>(request.program);
  if (!path) return err(path.error());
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

  std::vector<std::string> argv_strings{request.program};
  argv_strings.insert(argv_strings.end(), request.args.begin(), request.args.end());
  auto argv = c_strings(argv_strings);
  auto env_strings = merged_environment(request);
  auto envp = c_strings(env_strings);

  Result<pid_t> pid = -1;
  if (forked) {
    pid = fork_with_limits(*path, argv, envp, out_pipe[1], err_pipe[1], request.working_dir, limits);
  } else {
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
    pid_t spawned = -1;
    int rc = ::posix_spawnp(&spawned, path->c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0)
      pid = spawned;
    else
      pid = err(errno_text(rc));
  }
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  close_fd(in_pipe[0]);
  if (!pid) {
    close_fd(out_pipe[0]);
    close_fd(err_pipe[0]);
    close_fd(in_pipe[1]);
    return err(pid.error());
  }
  return ChildProcess{*pid, out_pipe[0], err_pipe[0], in_pipe[1]};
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

std::string process_time_limit_text(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return "程序运行超过 " + std::to_string(seconds) + " 秒的上限";
}

std::string process_output_limit_text(std::size_t limit) { return "程序输出大于 " + byte_size_text(limit) + " 的上限"; }

Result<ProcessOutput> run_process(const ProcessSpec& request, const CancelFlag* cancel, const ProcessLimits& limits) {
  using Clock = std::chrono::steady_clock;
  std::optional<rlim_t> cpu_seconds;
  if (limits.time) cpu_seconds = static_cast<rlim_t>(std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(*limits.time).count()));
  auto child = spawn_with(request, Output::Piped, Input::Nothing, ChildLimits{limits.data_bytes, cpu_seconds});
  if (!child) return err(child.error());
  // No time limit: a deadline that never comes. Otherwise the processor limit ends a
  // child that works too long, and this one a child that waits too long.
  const Clock::time_point deadline =
      limits.time ? Clock::now() + *limits.time * kWaitingTimeFactor : Clock::time_point::max();
  ProcessOutput output;
  pollfd fds[2] = {{child->out_fd, POLLIN, 0}, {child->err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&output.out, &output.err};
  auto close_pipes = [&] {
    for (auto& f : fds)
      if (f.fd >= 0) ::close(std::exchange(f.fd, -1));
  };
  auto end_with = [&](std::string text) -> Result<ProcessOutput> {
    close_pipes();
    end_child(child->pid);
    return err(std::move(text));
  };
  // How long the next wait may last: until the cancel is looked at again or the time is up.
  auto wait_ms = [&]() -> std::optional<int> {
    int wait = cancel ? kCancelPollMs : -1;
    if (!limits.time) return wait;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    return wait < 0 ? static_cast<int>(std::min<long long>(left, 60'000)) : std::min<int>(wait, static_cast<int>(left));
  };
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    if (cancel && cancel->cancelled()) return end_with(kProcessCancelledText);
    const auto wait = wait_ms();
    if (!wait) return end_with(process_time_limit_text(*limits.time));
    int ready = ::poll(fds, 2, *wait);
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
    if (limits.output_bytes && output.out.size() + output.err.size() > *limits.output_bytes)
      return end_with(process_output_limit_text(*limits.output_bytes));
  }
  close_pipes();

  // A child that closed its output may still run: the limits and the cancel hold until it ends.
  int status = 0;
  rusage usage{};
  useconds_t pause_us = 200;
  while (true) {
    const pid_t done = ::wait4(child->pid, &status, limits.time || cancel ? WNOHANG : 0, &usage);
    if (done == child->pid) break;
    if (done < 0 && errno != EINTR) break;
    if (done == 0) {
      if (cancel && cancel->cancelled()) return end_with(kProcessCancelledText);
      if (!wait_ms()) return end_with(process_time_limit_text(*limits.time));
      ::usleep(pause_us);
      pause_us = std::min<useconds_t>(pause_us * 2, 10'000);
    }
  }
  // SIGXCPU at the processor limit, or SIGKILL a second on for a child that ignores it.
  const auto used_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
  if (WIFSIGNALED(status) && cpu_seconds &&
      (WTERMSIG(status) == SIGXCPU ||
       (WTERMSIG(status) == SIGKILL && static_cast<rlim_t>(used_seconds) >= *cpu_seconds)))
    return err(process_time_limit_text(*limits.time));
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
