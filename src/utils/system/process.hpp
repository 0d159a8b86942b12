#pragma once
// Child processes from an argument vector (never a shell); every child is reaped.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "utils/result.hpp"
#include "utils/system/cancel_flag.hpp"

namespace pelmora {

// Variables to set (a value) or remove (none), by name.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;
// This process's environment with the changes applied, as "NAME=value" entries.
std::vector<std::string> environment_with(const EnvironmentChanges& changes);
// Pointers into `items` with a final null, as exec and posix_spawn take them.
std::vector<char*> c_strings(std::vector<std::string>& items);

struct ProcessSpec {
  std::string program;            // looked up on PATH when it has no slash
  std::vector<std::string> args;  // without the program name
  std::optional<std::filesystem::path> working_dir;
  std::vector<std::pair<std::string, std::string>> extra_env;  // added to the inherited environment
};

struct ProcessOutput {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
  bool success() const { return exit_code == 0; }
};

// The error of a run that a cancel ended.
inline constexpr const char* kProcessCancelledText = "程序已被取消";

// What one run may take; none: no bound.
struct ProcessLimits {
  // The child's data memory (RLIMIT_DATA: its heap and private writable
  // mappings, thread stacks included; not the shared libraries): past it an
  // allocation fails inside the child, which then ends or copes.
  std::optional<std::uint64_t> data_bytes;
  // Running time: the processor time the child may use (whole seconds, at
  // least one). A busy machine that gives the child less of a processor does
  // not bring it nearer; a child that waits instead of working is ended after
  // kWaitingTimeFactor times it. Either way it ends like a cancelled one.
  std::optional<std::chrono::milliseconds> time;
  // Standard output and standard error together: past it the child is ended.
  std::optional<std::size_t> output_bytes;
};

inline constexpr int kWaitingTimeFactor = 10;

// "程序运行超过 30 秒的上限" and "程序输出大于 4 MiB 的上限": the errors of a run
// ended at its limits.
std::string process_time_limit_text(std::chrono::milliseconds limit);
std::string process_output_limit_text(std::size_t limit);

// Runs to completion, reading both pipes without deadlock. A cancel ends the
// child (SIGTERM, then SIGKILL) and answers kProcessCancelledText; so does a
// limit, with its own text. Error: the system's text when the program cannot
// be started.
Result<ProcessOutput> run_process(const ProcessSpec& request, const CancelFlag* cancel = nullptr,
                                  const ProcessLimits& limits = {});

// A started child whose output pipes the caller reads; fds are -1 when not piped.
struct ChildProcess {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
  int lifeline_fd = -1;  // spawn_with_lifeline: the write end of the child's standard input
};

// Starts a child with piped stdout/stderr (or inherited when pipe_output is false).
// The caller must reap it: wait_child() or reap_in_background().
Result<ChildProcess> spawn_child(const ProcessSpec& request, bool pipe_output);

// Like spawn_child with piped output, but the child's standard input is a pipe
// whose write end only the caller holds (close-on-exec, so no other child gets
// it): the child reads end of file once the caller closes it or ends in any way,
// SIGKILL included.
Result<ChildProcess> spawn_with_lifeline(const ProcessSpec& request);

// Waits for the child; exit code, or -1 when it died by a signal.
int wait_child(pid_t pid);

// Reaps the child on a detached thread when it ends, so it never stays a zombie.
void reap_in_background(pid_t pid);

// The end of a child that a background thread reaps, for those who wait for it.
class ChildEnd {
 public:
  bool ended() const;
  // True once the child has ended, false after `limit`.
  bool wait_for(std::chrono::milliseconds limit) const;
  void mark_ended();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool ended_ = false;
};
// Reaps the child in the background like reap_in_background, and tells when it ended.
std::shared_ptr<const ChildEnd> reap_and_watch(pid_t pid);

// Starts a program without waiting for it (opening folders, URLs); reaped in the background.
Result<void> start_detached(const ProcessSpec& request);

}  // namespace pelmora
