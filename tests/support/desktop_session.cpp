/*
 * Runs the processes a desktop test needs and drives the app over JSON lines. TestChild owns a
 * process, its pipes and its reaping; the display, bus, window manager and app classes each wrap
 * one. The display and bus report readiness on descriptor 3, the window manager through a flag
 * file and a probe, and their constructors return only after that. The display must exist first,
 * because its name goes into the environment of the other X clients. App requests carry a growing
 * id, by which replies on standard output are matched.
 */
#include "support/desktop_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/temp_home.hpp"
#include "utils/system/process.hpp"

namespace pelmora::testing {
namespace {

// Close-on-exec keeps these descriptors out of other children. A stray copy of a write end would
// keep the reader from seeing end-of-file; the copies that dup2 makes for the intended child don't
// carry the flag.
void make_pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

}  // namespace

TestChild::TestChild(const Options& options) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, extra[2] = {-1, -1};
  if (options.pipe_stdin) make_pipe(in);
  if (options.pipe_stdout) make_pipe(out);
  if (options.pipe_fd3) make_pipe(extra);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.pipe_stdin)
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (options.pipe_stdout) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (options.stderr_file)
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.stderr_file->c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (options.pipe_fd3) posix_spawn_file_actions_adddup2(&actions, extra[1], 3);

  std::vector<std::string> argv = options.argv;
  auto argv_c = c_strings(argv);
  auto env = environment_with(options.env);
  auto env_c = c_strings(env);
  int rc = ::posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, argv_c.data(), env_c.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: while it held a write end itself, read_line() would get
  // no end-of-file after the child exits.
  for (int fd : {in[0], out[1], extra[1]})
    if (fd >= 0) ::close(fd);
  stdin_ = in[1];
  stdout_ = out[0];
  fd3_ = extra[0];
  // posix_spawnp returns the error number instead of setting errno, hence strerror(rc).
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
}

// Asks with SIGTERM, allows ten seconds, then kills and waits without a limit so that no zombie
// stays behind. The reaped_ check avoids signalling a pid that the system may have given to
// another process.
TestChild::~TestChild() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGTERM);
    if (wait(10) == -1) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  for (int fd : {stdin_, stdout_, fd3_})
    if (fd >= 0) ::close(fd);
}

// Returns the next line without its newline, or nullopt on timeout, end-of-file or a read error;
// an unfinished line stays in the buffer. One read can bring several lines: after "a\nb\n" this
// call returns "a" and the next returns "b" without polling.
std::optional<std::string> TestChild::read_line(bool from_fd3, int seconds) {
  int fd = from_fd3 ? fd3_ : stdout_;
  std::string& buffer = from_fd3 ? buffer_fd3_ : buffer_out_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (true) {
    if (auto nl = buffer.find('\n'); nl != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return line;
    }
    // Recomputed each round, so the limit covers the whole call and not each chunk.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (fd < 0 || left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

bool TestChild::write_line(const std::string& line) {
  std::string data = line + "\n";
  const char* p = data.data();
  std::size_t left = data.size();
  // A pipe may accept only part of the data, so the loop carries on from the first unwritten byte.
  while (left > 0) {
    ssize_t n = ::write(stdin_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

void TestChild::close_stdin() {
  if (stdin_ >= 0) ::close(stdin_);
  // The -1 stops the destructor from closing the number again, when it might belong to another
  // open file.
  stdin_ = -1;
}

// Polls every 20 ms and returns -1 on timeout, which no exit code can equal. A child ended by a
// signal gives 128 plus its number, so SIGKILL (9) yields 137. The status is kept, as a child can
// be reaped only once, and later calls return the same result.
int TestChild::wait(int seconds) {
  if (!reaped_) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (true) {
      pid_t done = ::waitpid(pid_, &status_, WNOHANG);
      if (done == pid_) {
        reaped_ = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  return 128 + WTERMSIG(status_);
}

// -noreset: by default the server resets once its last client leaves, and an app
// that connects meanwhile may wait for ever in XOpenDisplay; tests that start the
// app again on one display would then see it hang before it does anything.
VirtualDisplay::VirtualDisplay()
    : server_(TestChild::Options{
          {"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"},
          {},
          false,
          false,
          std::filesystem::path("/dev/null"),
          true}) {
  // With -displayfd, Xvfb picks a free display and writes its number once it accepts clients; "7"
  // becomes the name ":7".
  auto line = server_.read_line(true, 30);
  if (!line || line->empty()) throw std::runtime_error("Xvfb did not report a display");
  name_ = ":" + *line;
}

// Any client may own any name, message any other and eavesdrop. The daemon picks a new socket
// under /tmp, which keeps this bus apart from a desktop session's.
constexpr const char* kBusConfig =
    R"XML(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)XML";

SessionBus::SessionBus() {
  char pattern[] = "/tmp/pelmora-bus-XXXXXX.conf";
  // The 5 is the length of ".conf", which mkstemps must leave in place after the X's.
  int fd = ::mkstemps(pattern, 5);
  if (fd < 0) throw std::runtime_error("cannot write the bus configuration");
  ::close(fd);
  config_ = pattern;
  {
    // The inner scope closes, and thereby flushes, the file before dbus-daemon reads it.
    std::ofstream out(config_);
    out << kBusConfig;
  }
  // --nofork keeps the daemon as the direct child, so the pid held by TestChild is the one to stop
  // and reap.
  daemon_ = std::make_unique<TestChild>(
      TestChild::Options{{"dbus-daemon", "--config-file=" + config_.string(), "--nofork", "--print-address=3"},
                         {},
                         false,
                         false,
                         std::filesystem::path("/dev/null"),
                         true});
  auto line = daemon_->read_line(true, 30);
  if (!line || line->empty()) throw std::runtime_error("dbus-daemon did not report its address");
  address_ = *line;
}

SessionBus::~SessionBus() {
  daemon_.reset();
  std::error_code ec;
  std::filesystem::remove(config_, ec);
}

// The memory backend keeps GSettings inside the process, so a test neither reads nor changes the
// user's stored settings.
std::map<std::string, std::optional<std::string>> gui_environment(const std::string& display,
                                                                  const std::string& bus_address) {
  std::map<std::string, std::optional<std::string>> env{
      {"DISPLAY", display},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"GDK_BACKEND", std::string("x11")},
      {"NO_AT_BRIDGE", std::string("1")},
      {"GSETTINGS_BACKEND", std::string("memory")},
  };
  // An explicit "disabled:" keeps a client without a test bus from finding the desktop's bus or
  // launching one.
  env["DBUS_SESSION_BUS_ADDRESS"] = bus_address.empty() ? std::optional<std::string>("disabled:") : bus_address;
  return env;
}

// Standard error goes to a file because nobody drains it during a test: a full pipe would block
// the app. stderr_text() can then quote it in failures.
ShellProcess::ShellProcess(const std::string& display, const std::string& bus_address,
                           std::map<std::string, std::optional<std::string>> extra_env, const std::string& executable) {
  char pattern[] = "/tmp/pelmora-shell-stderr-XXXXXX";
  int fd = ::mkstemp(pattern);
  if (fd >= 0) ::close(fd);
  stderr_path_ = pattern;
  auto env = gui_environment(display, bus_address);
  env["PELMORA_TEST_DRIVER"] = std::string("1");
  // Applied last, so a caller can override any of the defaults above.
  for (auto& [k, v] : extra_env) env[k] = v;
  child_ = std::make_unique<TestChild>(TestChild::Options{{executable}, env, true, true, stderr_path_, false});
}

WindowManager::WindowManager(const std::string& display) {
  char pattern[] = "/tmp/pelmora-wm-XXXXXX";
  int fd = ::mkstemp(pattern);
  if (fd >= 0) ::close(fd);
  ready_flag_ = pattern;
  // mkstemp only reserves a unique name. The file has to go, because its reappearance is the
  // signal that openbox ran its start-up command.
  std::filesystem::remove(ready_flag_);
  openbox_ = std::make_unique<TestChild>(
      TestChild::Options{{"openbox", "--sm-disable", "--startup", "touch " + ready_flag_.string()},
                         gui_environment(display, ""),
                         false,
                         false,
                         std::filesystem::path("/dev/null"),
                         false});
  // Ready once it ran its start-up command and announced its desktops on the root
  // window: a window mapped earlier would see no window manager.
  const auto announced = [&] {
    auto probe = run_process(ProcessSpec{"xdotool", {"get_num_desktops"}, std::nullopt, {{"DISPLAY", display}}});
    return probe && probe->success();
  };
  bool ready = false;
  // Sleeps for at most 750 * 40 ms = 30 s, plus the time of the probes, which run only once the
  // flag file exists.
  for (int i = 0; i < 750 && !ready; ++i) {
    ready = std::filesystem::exists(ready_flag_) && announced();
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  if (!ready) throw std::runtime_error("openbox did not start");
}

WindowManager::~WindowManager() {
  openbox_.reset();
  std::error_code ec;
  std::filesystem::remove(ready_flag_, ec);
}

void xdotool(const std::string& display, const std::vector<std::string>& args) {
  auto done = run_process(ProcessSpec{"xdotool", args, std::nullopt, {{"DISPLAY", display}}});
  if (!done || !done->success()) throw std::runtime_error("xdotool failed: " + (done ? done->err : done.error()));
}

ShellProcess::~ShellProcess() {
  // The app is ended before its log is removed, so it is no longer writing there.
  child_.reset();
  std::error_code ec;
  std::filesystem::remove(stderr_path_, ec);
}

// Leaves the answer unread; a later request() skips it by its id.
void ShellProcess::send(const Json& request) {
  Json numbered = request;
  numbered["id"] = next_id_++;
  child_->write_line(dump_json(numbered));
}

// Sends one request and blocks until the answer with the same id arrives. If send() used id 4 and
// this call uses 5, the answer to 4 is read and dropped. The 120 seconds apply to each line, not
// to the whole exchange.
Json ShellProcess::request(const Json& request) {
  Json numbered = request;
  const int id = next_id_++;
  numbered["id"] = id;
  if (!child_->write_line(dump_json(numbered)))
    throw std::runtime_error("the app no longer reads requests; stderr:\n" + stderr_text());
  while (true) {
    // A page that never loads or a crash must fail the test, not hang it.
    auto line = child_->read_line(false, 120);
    if (!line)
      throw std::runtime_error("no answer from the app to " + dump_json(request) + "; stderr:\n" + stderr_text());
    // Parsing without exceptions gives a discarded value on bad input, so the error can quote the
    // offending line.
    Json answer = Json::parse(*line, nullptr, false);
    if (answer.is_discarded()) throw std::runtime_error("not JSON from the app: " + *line);
    if (answer.value("id", 0) != id) continue;  // the answer to an earlier send()
    if (answer.contains("error")) throw std::runtime_error("driver error: " + answer["error"].dump());
    return answer["ok"];
  }
}

// Gives -1 if the app is still running after 60 seconds; a crash by SIGSEGV (11) shows as 139.
int ShellProcess::wait_exit() { return child_->wait(60); }

std::string ShellProcess::stderr_text() const {
  std::ifstream in(stderr_path_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> toolkit_error_lines(const std::filesystem::path& data_root) {
  // Expects one blank-free field, then ERROR and a toolkit domain closed by a colon or blank:
  // "12:00 ERROR GLib-GIO: x" matches, "12:00 ERROR GtkFoo: x" does not.
  static const std::regex toolkit(R"(^\S+ ERROR (Gtk|Gdk|GdkPixbuf|GLib|GLib-[A-Za-z]+|GModule|Pango|Atk)[: ])");
  std::vector<std::string> found;
  std::error_code ec;
  // With the error code, a missing logs folder gives an empty range and so no lines, not an
  // exception.
  for (const auto& file : std::filesystem::directory_iterator(data_root / "logs", ec)) {
    std::istringstream lines(read_file(file.path()));
    for (std::string line; std::getline(lines, line);)
      if (std::regex_search(line, toolkit)) found.push_back(line);
  }
  return found;
}

}  // namespace pelmora::testing
