#pragma once
// A private desktop for tests of the real window: an Xvfb display and a D-Bus
// session bus of their own (so tests can run side by side), and the app started
// on them as pelmora-driven with its test driver: one JSON request per line on
// its standard input, one JSON answer per line on its standard output.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/tree_paths.hpp"
#include "utils/json/json.hpp"

namespace pelmora::testing {

// A child process with optional pipes; killed and reaped on destruction.
class TestChild {
 public:
  struct Options {
    std::vector<std::string> argv;
    std::map<std::string, std::optional<std::string>> env;  // nullopt removes the variable
    bool pipe_stdin = false;
    bool pipe_stdout = false;
    std::optional<std::filesystem::path> stderr_file;  // else inherited
    bool pipe_fd3 = false;                             // a pipe whose write end is the child's fd 3
  };
  explicit TestChild(const Options& options);
  ~TestChild();
  TestChild(const TestChild&) = delete;
  TestChild& operator=(const TestChild&) = delete;

  pid_t pid() const { return pid_; }
  // One line from stdout (or fd 3); nothing on end of stream or after `seconds` of silence.
  std::optional<std::string> read_line(bool from_fd3, int seconds);
  bool write_line(const std::string& line);
  void close_stdin();
  // Exit code, or -1 after `seconds` (the child is then killed), or 128+signal.
  int wait(int seconds);

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int fd3_ = -1;
  std::string buffer_out_, buffer_fd3_;
  bool reaped_ = false;
  int status_ = 0;
};

class VirtualDisplay {
 public:
  VirtualDisplay();                                  // throws when Xvfb cannot start
  const std::string& name() const { return name_; }  // ":N"

 private:
  TestChild server_;
  std::string name_;
};

// A session bus that starts no service on demand: accessibility and other
// desktop services stay away, and only what a test puts on the bus is there.
class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  const std::string& address() const { return address_; }

 private:
  std::filesystem::path config_;
  std::unique_ptr<TestChild> daemon_;
  std::string address_;
};

// pelmora-driven (or a copy) on the given display and bus, with the test driver on.
class ShellProcess {
 public:
  // `bus_address` empty: the app gets no session bus at all.
  ShellProcess(const std::string& display, const std::string& bus_address,
               std::map<std::string, std::optional<std::string>> extra_env = {},
               const std::string& executable = PELMORA_SHELL_TEST_EXECUTABLE);
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;
  // Sends one driver request; the answer's "ok" value, or throws with its error text.
  Json request(const Json& request);
  // Sends a request whose answer may never come (the app ends meanwhile).
  void send(const Json& request);
  // Evaluates an async function body in the page.
  Json eval(const std::string& body) { return request(Json{{"eval", body}}); }
  // Exit code once the process has ended (-1 if it does not end in time).
  int wait_exit();
  std::string stderr_text() const;
  pid_t pid() const { return child_->pid(); }

 private:
  std::filesystem::path stderr_path_;
  std::unique_ptr<TestChild> child_;
  int next_id_ = 1;
};

// A window manager (openbox) on the display, for tests of moving, maximising and
// minimising; ready once constructed.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display);
  ~WindowManager();

 private:
  std::filesystem::path ready_flag_;
  std::unique_ptr<TestChild> openbox_;
};

// The ERROR lines that the toolkit wrote into the app's log in the data root (its
// criticals: "Gtk: gtk_widget_event: assertion ... failed"), each a faulty call of ours.
std::vector<std::string> toolkit_error_lines(const std::filesystem::path& data_root);

// Runs `xdotool <args>` on the display (pointer and keyboard input); throws when it fails.
void xdotool(const std::string& display, const std::vector<std::string>& args);

// Environment for every GUI child: quiet accessibility and settings back ends.
std::map<std::string, std::optional<std::string>> gui_environment(const std::string& display,
                                                                  const std::string& bus_address);

}  // namespace pelmora::testing
