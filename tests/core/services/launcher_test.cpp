/*
 * Runs the launcher of the two local Python services and checks what it starts and reports. Shell
 * scripts stand in for the interpreter, and a temporary folder serves as the resource folder in
 * which interpreter and service scripts are looked for. Reports arrive through three callbacks,
 * for log lines, diagnostic lines and port conflicts, and are mostly gathered in a Recorder. The
 * children's output comes in on reader threads, so a test waits for a stream's last line before it
 * compares lists. Further tests cover the resource folder of an installed program and the
 * splitting of a pipe into log lines.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "core/services/resource_folder.hpp"
#include "core/services/sidecar_manager.hpp"
#include "support/eventually.hpp"
#include "support/foreign_listener.hpp"
#include "support/loopback_server.hpp"
#include "support/other_user.hpp"
#include "support/scripts.hpp"
#include "support/temp_home.hpp"
#include "utils/files/known_folders.hpp"
#include "utils/log/log_files.hpp"

namespace pelmora::core::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempHome;
using testing::write_file;
using testing::write_shell_script;

// Collects what the launcher reports; reader threads may outlive a single call.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<log::Level, std::string>> logs;
  std::vector<std::string> diagnostics;
  std::vector<PortConflict> conflicts;

  // Waits (generously) until a log line equal to `line` arrived.
  bool wait_for_log(const std::string& line) {
    // The predicate is tried before the first sleep, so a line that came before the call is found
    // too. The mutex is released during a sleep, which lets the callbacks add lines. After 20 s
    // without a match the answer is false.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 20s, [&] {
      for (const auto& [_, l] : logs)
        if (l == line) return true;
      return false;
    });
  }
  // Returns a copy in order of arrival. The prefix decides whose lines are taken: "[ASR-GPU] "
  // gives the launcher's own, "[ASR-GPU Python] " the child's, and "[ASR-GPU" both.
  std::vector<std::string> logs_with(const std::string& prefix, log::Level level) {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& [lv, l] : logs)
      if (lv == level && l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

// Each callback owns a share of the Recorder, so it lives as long as a callback does, even when a
// reader thread outlasts the test that made it.
LauncherOutput output_to(const std::shared_ptr<Recorder>& r) {
  return LauncherOutput{[r](log::Level level, std::string_view message) {
                          std::lock_guard lock(r->mutex);
                          r->logs.emplace_back(level, std::string(message));
                          // A new log line is what wakes wait_for_log. The other two lists need no
                          // signal, as the tests read them after the launch has returned.
                          r->changed.notify_all();
                        },
                        [r](std::string_view line) {
                          std::lock_guard lock(r->mutex);
                          r->diagnostics.emplace_back(line);
                        },
                        [r](const PortConflict& conflict) {
                          std::lock_guard lock(r->mutex);
                          r->conflicts.push_back(conflict);
                        }};
}

// Prints what the launcher gave it, some awkward lines, and ends with a line without a line feed.
const char* kEchoInterpreter = R"SH(name=$(basename "$1" .py)
echo "arg=$1"
echo "cwd=$(pwd)"
echo "port=${ASR_GPU_PORT-unset}"
echo "secret=${PELMORA_SECRET_FILE-unset}"
echo "models=${PELMORA_ASR_MODELS_DIR-unset}"
printf 'crlf line\r\n'
echo ""
printf 'bad \377\376 bytes\n'
printf 'mid\rline\n'
printf 'end %s' "$name"
echo "oops $name" >&2
echo "end-err $name" >&2)SH";

// Signal 0 sends nothing and still succeeds for a zombie; ESRCH comes once the child has been
// collected. This tells a collected child from one that has merely ended.
bool reaped(std::uint32_t pid) {
  return testing::eventually([pid] { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; });
}

// res and models are built from home.dir(), so home must stay declared before them. A test that
// needs a second, empty record puts a new Recorder in place of the first.
class Launcher : public ::testing::Test {
 protected:
  // A value inherited from the environment would reach the link service and break the check for
  // port=unset.
  void SetUp() override { ::unsetenv("ASR_GPU_PORT"); }
  void put_scripts(const fs::path& folder) {
    write_file(folder / "zaliqo_api_server.py", "");
    write_file(folder / "asr_gpu_server.py", "");
  }
  TempHome home;
  fs::path res = home.dir() / "app";
  fs::path models = home.dir() / "models" / "asr";
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(Launcher, StartsBothServicesAndLogsTheirOutput) {
  fs::path python = res / "resources" / "python-env" / "bin" / "python";
  write_shell_script(python, kEchoInterpreter);
  put_scripts(res / "resources" / "zq-mcp");
  fs::path api_script = res / "resources" / "zq-mcp" / "zaliqo_api_server.py";
  fs::path asr_script = res / "resources" / "zq-mcp" / "asr_gpu_server.py";

  auto pids = start_sidecars_in(res, output_to(recorder), models);
  ASSERT_TRUE(pids);
  ASSERT_TRUE(pids->asr_server);
  // Both services are told where the secret they share with the app is; it was made first.
  const fs::path secret_file = home.config_home() / "ZaliqoPelmora" / "services.key";
  struct stat secret_info {};
  ASSERT_EQ(::stat(secret_file.c_str(), &secret_info), 0);
  // The mask keeps the set-id and sticky bits as well, so 0600 says that nothing is set beyond
  // reading and writing by the owner.
  EXPECT_EQ(secret_info.st_mode & 07777, 0600u);
  EXPECT_EQ(secret_info.st_size, 32);
  // The two children write to two streams each, and these are the last lines of the four. Once
  // they have arrived, the lines before them are in the Recorder and whole lists can be compared.
  for (auto line : {"[Python] end zaliqo_api_server", "[Python Error] end-err zaliqo_api_server",
                    "[ASR-GPU Python] end asr_gpu_server", "[ASR-GPU Error] end-err asr_gpu_server"})
    ASSERT_TRUE(recorder->wait_for_log(line)) << line;

  EXPECT_EQ(recorder->diagnostics,
            (std::vector<std::string>{
                "[Sidecar] Python Path: " + python.string(), "[Sidecar] Script Path: " + api_script.string(),
                "[ASR-GPU] Starting GPU ASR Server...", "[ASR-GPU] Script: " + asr_script.string()}));
  EXPECT_EQ(
      recorder->logs_with("[Sidecar]", log::Level::Info),
      std::vector<std::string>{"[Sidecar] Started Python API Server with PID: " + std::to_string(pids->api_server)});
  EXPECT_EQ(recorder->logs_with("[ASR-GPU] ", log::Level::Info),
            (std::vector<std::string>{"[ASR-GPU] Started GPU ASR Server with PID: " + std::to_string(*pids->asr_server),
                                      "[ASR-GPU] Service URL: http://127.0.0.1:38081"}));
  // Argument, working folder, port only for the speech service; no carriage return
  // before a line feed, the prefix alone for an empty line, invalid text dropped.
  EXPECT_EQ(recorder->logs_with("[Python] ", log::Level::Info),
            (std::vector<std::string>{"[Python] arg=" + api_script.string(), "[Python] cwd=" + res.string(),
                                      "[Python] port=unset", "[Python] secret=" + secret_file.string(),
                                      "[Python] models=unset", "[Python] crlf line", "[Python] ", "[Python] mid\rline",
                                      "[Python] end zaliqo_api_server"}));
  EXPECT_EQ(recorder->logs_with("[ASR-GPU Python] ", log::Level::Info),
            (std::vector<std::string>{
                "[ASR-GPU Python] arg=" + asr_script.string(), "[ASR-GPU Python] cwd=" + res.string(),
                "[ASR-GPU Python] port=38081", "[ASR-GPU Python] secret=" + secret_file.string(),
                "[ASR-GPU Python] models=" + models.string(), "[ASR-GPU Python] crlf line", "[ASR-GPU Python] ",
                "[ASR-GPU Python] mid\rline", "[ASR-GPU Python] end asr_gpu_server"}));
  EXPECT_EQ(
      recorder->logs_with("[Python Error] ", log::Level::Error),
      (std::vector<std::string>{"[Python Error] oops zaliqo_api_server", "[Python Error] end-err zaliqo_api_server"}));
  EXPECT_EQ(recorder->logs_with("[ASR-GPU Error] ", log::Level::Error).size(), 2u);

  // Both children ended at once; neither stays behind as a zombie.
  EXPECT_TRUE(reaped(pids->api_server));
  EXPECT_TRUE(reaped(*pids->asr_server));
}

TEST_F(Launcher, EachLaunchMakesANewSecret) {
  write_shell_script(res / "resources" / "python-env" / "bin" / "python", "exit 0");
  put_scripts(res / "resources" / "zq-mcp");
  const fs::path secret_file = home.config_home() / "ZaliqoPelmora" / "services.key";
  std::vector<std::string> secrets;
  // The second launch finds the first one's file in place and must leave a different secret there,
  // with the same size and mode.
  for (int launch = 0; launch < 2; ++launch) {
    auto pids = start_sidecars_in(res, output_to(recorder), models);
    ASSERT_TRUE(pids);
    secrets.push_back(testing::read_file(secret_file));
    struct stat info {};
    ASSERT_EQ(::stat(secret_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(secrets.back().size(), 32u);
  }
  EXPECT_NE(secrets[0], secrets[1]);
}

// A taken port keeps out only its own service, and the person is told which and why.
TEST_F(Launcher, ATakenPortStopsOnlyItsOwnService) {
  write_shell_script(res / "resources" / "python-env" / "bin" / "python", kEchoInterpreter);
  put_scripts(res / "resources" / "zq-mcp");
  testing::LoopbackServer same_user;  // another program of this user
  same_user.start();
  const auto taken = static_cast<std::uint16_t>(same_user.port());
  const auto free_port = static_cast<std::uint16_t>(testing::closed_port());

  // The first port belongs to the link service, the second to the speech service. The nullopt
  // before them offers no system interpreter.
  auto pids = start_sidecars_in(res, output_to(recorder), models, std::nullopt, ServicePorts{taken, free_port});
  EXPECT_FALSE(pids);  // the link service did not start
  // The empty answer carries no PID, so the output of the speech service is what shows that it was
  // started all the same.
  ASSERT_TRUE(recorder->wait_for_log("[ASR-GPU Python] end asr_gpu_server"));
  const std::string message = "本地服务端口 " + std::to_string(taken) + " 被其他程序占用，链接解析与下载服务未启动";
  ASSERT_EQ(recorder->conflicts.size(), 1u);
  EXPECT_EQ(recorder->conflicts[0].service, "链接解析与下载服务");
  EXPECT_EQ(recorder->conflicts[0].port, taken);
  EXPECT_EQ(recorder->conflicts[0].message, message);
  const auto errors = recorder->logs_with("[Sidecar] ", log::Level::Error);
  ASSERT_EQ(errors.size(), 1u);
  // The server that holds the port runs inside the test program, so the PID named is getpid().
  // Just the beginning is compared, up to that PID.
  EXPECT_EQ(errors[0].rfind("[Sidecar] " + message + " ([Sidecar] Port " + std::to_string(taken) +
                                " is held by another program (PID " + std::to_string(::getpid()),
                            0),
            0u)
      << errors[0];
  EXPECT_TRUE(recorder->logs_with("[Python] ", log::Level::Info).empty());

  // The first half has been checked by now; a skip here leaves out just the part that needs a
  // program of another user.
  if (auto problem = testing::other_user_problem(); !problem.empty()) GTEST_SKIP() << problem;
  testing::ForeignListener other_user;
  // With a new Recorder the conflicts count from 0 again, and late lines of the first launch still
  // go to the old one.
  recorder = std::make_shared<Recorder>();
  // Now the speech service has the taken port. The link service starts, so the launch has an
  // answer.
  EXPECT_TRUE(
      start_sidecars_in(res, output_to(recorder), models, std::nullopt, ServicePorts{free_port, other_user.port()}));
  ASSERT_TRUE(recorder->wait_for_log("[Python] end zaliqo_api_server"));
  ASSERT_EQ(recorder->conflicts.size(), 1u);
  EXPECT_EQ(recorder->conflicts[0].message,
            "本地服务端口 " + std::to_string(other_user.port()) + " 被其他用户的程序占用，语音识别服务未启动");
  EXPECT_TRUE(recorder->logs_with("[ASR-GPU", log::Level::Info).empty());
}

TEST_F(Launcher, NoInterpreterNamesTheThreeCandidates) {
  put_scripts(res / "resources" / "zq-mcp");
  EXPECT_FALSE(start_sidecars_in(res, output_to(recorder), models));
  EXPECT_EQ(recorder->diagnostics,
            (std::vector<std::string>{
                "[Sidecar] Error: Python executable not found in any candidate path", "[Sidecar] Searched paths:",
                "[Sidecar]   - " + (res / "resources" / "python-embed" / "bin" / "python3").string(),
                "[Sidecar]   - " + (res / "python-embed" / "bin" / "python3").string(),
                "[Sidecar]   - " + (res / "resources" / "python-env" / "bin" / "python").string()}));
  // No service was started and no port was refused, so the log stays empty; the reasons went out
  // as diagnostics.
  EXPECT_TRUE(recorder->logs.empty());
}

TEST_F(Launcher, InterpreterCandidatesAreTakenInOrder) {
  struct Case {
    std::vector<fs::path> present;
    fs::path chosen;
  } cases[] = {
      {{"resources/python-embed/bin/python3", "python-embed/bin/python3", "resources/python-env/bin/python"},
       "resources/python-embed/bin/python3"},
      {{"python-embed/bin/python3", "resources/python-env/bin/python"}, "python-embed/bin/python3"},
      {{"resources/python-env/bin/python"}, "resources/python-env/bin/python"},
  };
  // Each row drops the first candidate of the row before, which shows that the earliest one
  // present wins. Clearing res keeps an interpreter of the previous row from being found.
  for (const auto& c : cases) {
    fs::remove_all(res);
    for (const auto& p : c.present) write_shell_script(res / p, "exit 0");
    put_scripts(res / "zq-mcp");  // scripts directly in the resource folder are found too
    auto r = std::make_shared<Recorder>();
    auto pids = start_sidecars_in(res, output_to(r), models);
    ASSERT_TRUE(pids) << c.chosen;
    ASSERT_FALSE(r->diagnostics.empty());
    EXPECT_EQ(r->diagnostics[0], "[Sidecar] Python Path: " + (res / c.chosen).string());
    EXPECT_EQ(r->diagnostics[1], "[Sidecar] Script Path: " + (res / "zq-mcp" / "zaliqo_api_server.py").string());
    // Waiting here also keeps the child from running on into the next round, which deletes the
    // folder.
    EXPECT_TRUE(reaped(pids->api_server));
  }
}

// An installed app: its folder holds only the scripts, and the system's interpreter
// comes last, after every candidate of the folder itself.
TEST_F(Launcher, TheSystemInterpreterIsTheLastCandidate) {
  // This lies outside res, so the loop has to clear its folder separately.
  const fs::path system_python = home.dir() / "system" / "python3";
  const fs::path own = res / "resources" / "python-env" / "bin" / "python";
  struct Case {
    bool own_present;
    bool system_present;
    std::optional<fs::path> chosen;
  } cases[] = {{false, true, system_python}, {true, true, own}, {false, false, std::nullopt}};
  for (const auto& c : cases) {
    fs::remove_all(res);
    fs::remove_all(system_python.parent_path());
    if (c.own_present) write_shell_script(own, "exit 0");
    if (c.system_present) write_shell_script(system_python, "exit 0");
    put_scripts(res / "zq-mcp");
    auto r = std::make_shared<Recorder>();
    auto pids = start_sidecars_in(res, output_to(r), models, system_python);
    ASSERT_EQ(pids.has_value(), c.chosen.has_value());
    ASSERT_FALSE(r->diagnostics.empty());
    if (c.chosen) {
      EXPECT_EQ(r->diagnostics[0], "[Sidecar] Python Path: " + c.chosen->string());
      EXPECT_TRUE(reaped(pids->api_server));
      if (pids->asr_server) EXPECT_TRUE(reaped(*pids->asr_server));
    } else {
      // The error, the heading and the folder's three candidates make five lines; the system's
      // interpreter adds the sixth, at index 5.
      ASSERT_EQ(r->diagnostics.size(), 6u);
      EXPECT_EQ(r->diagnostics[5], "[Sidecar]   - " + system_python.string());
    }
  }
}

TEST(ResourceFolder, AnInstalledExecutableUsesItsPrivateLibraryFolder) {
  TempHome home;
  const fs::path prefix = home.dir() / "usr";
  fs::create_directories(prefix / "bin");
  fs::create_directories(home.dir() / "build");
  fs::create_directories(home.dir() / "lib" / "pelmora");  // beside a folder that is not "bin"
  fs::create_directories(home.dir() / "elsewhere" / "bin");
  write_file(home.dir() / "elsewhere" / "lib" / "pelmora", "a file, not a folder");

  // Without lib/pelmora beside bin, the executable's folder stays the resource folder.
  auto plain = resource_folder_of(prefix / "bin");
  EXPECT_EQ(plain.dir, prefix / "bin");
  EXPECT_FALSE(plain.system_python);
  // The same bin folder is asked about twice. The new folder beside it changes the answer, so an
  // earlier answer must not be remembered.
  fs::create_directories(prefix / "lib" / "pelmora");
  auto installed = resource_folder_of(prefix / "bin");
  EXPECT_EQ(installed.dir, prefix / "lib" / "pelmora");
  EXPECT_EQ(installed.system_python, fs::path("/usr/bin/python3"));
  // Two near misses: build has lib/pelmora beside it but is not called bin, and elsewhere/bin has
  // a plain file where the folder should be. Both keep the executable's own folder and get no
  // system interpreter.
  for (const fs::path& exe_dir : {home.dir() / "build", home.dir() / "elsewhere" / "bin"}) {
    auto other = resource_folder_of(exe_dir);
    EXPECT_EQ(other.dir, exe_dir);
    EXPECT_FALSE(other.system_python);
  }
}

TEST_F(Launcher, MissingLinkServiceScriptStartsNeither) {
  write_shell_script(res / "resources" / "python-env" / "bin" / "python", "exit 0");
  // The speech script is present, yet nothing starts. A missing link script ends the launch,
  // whereas a taken link port still lets the speech service run.
  write_file(res / "resources" / "zq-mcp" / "asr_gpu_server.py", "");
  EXPECT_FALSE(start_sidecars_in(res, output_to(recorder), models));
  EXPECT_EQ(
      recorder->diagnostics,
      (std::vector<std::string>{"[Sidecar] Error: API Script not found", "[Sidecar] Searched paths:",
                                "[Sidecar]   - " + (res / "resources" / "zq-mcp" / "zaliqo_api_server.py").string(),
                                "[Sidecar]   - " + (res / "zq-mcp" / "zaliqo_api_server.py").string()}));
  EXPECT_TRUE(recorder->logs.empty());
}

TEST_F(Launcher, MissingSpeechScriptLeavesTheLinkServiceRunning) {
  write_shell_script(res / "resources" / "python-env" / "bin" / "python", kEchoInterpreter);
  write_file(res / "resources" / "zq-mcp" / "zaliqo_api_server.py", "");
  auto pids = start_sidecars_in(res, output_to(recorder), models);
  ASSERT_TRUE(pids);
  // A missing speech script does not fail the launch: there is an answer, with its speech PID left
  // empty.
  EXPECT_FALSE(pids->asr_server);
  ASSERT_TRUE(recorder->wait_for_log("[Python] end zaliqo_api_server"));
  EXPECT_EQ(recorder->diagnostics.back(), "[ASR-GPU] GPU ASR script not found, GPU acceleration disabled");
  EXPECT_TRUE(recorder->logs_with("[ASR-GPU", log::Level::Info).empty());
  EXPECT_TRUE(reaped(pids->api_server));
}

TEST_F(Launcher, AnInterpreterThatCannotStartStopsTheLaunch) {
  // The file exists but lacks the execute permission. The search accepts it, and the failure comes
  // at the attempt to start it.
  write_file(res / "resources" / "python-env" / "bin" / "python", "not executable");
  put_scripts(res / "resources" / "zq-mcp");
  EXPECT_FALSE(start_sidecars_in(res, output_to(recorder), models));
  // Two lines name the chosen paths and three describe the failure. None is about the speech
  // service, which is not attempted.
  ASSERT_EQ(recorder->diagnostics.size(), 5u);
  EXPECT_EQ(recorder->diagnostics[2], "[Sidecar] Failed to start Python API Server: Permission denied");
  EXPECT_EQ(recorder->diagnostics[3],
            "[Sidecar] Python: " + (res / "resources" / "python-env" / "bin" / "python").string());
  EXPECT_EQ(recorder->diagnostics[4],
            "[Sidecar] Script: " + (res / "resources" / "zq-mcp" / "zaliqo_api_server.py").string());
  EXPECT_TRUE(recorder->logs.empty());
}

TEST_F(Launcher, TheExecutableFolderIsTheResourceFolder) {
  // The test program's own folder holds no interpreter.
  ::testing::internal::CaptureStderr();
  // Finding no interpreter is not an error of start_sidecars: it returns ok, gives the reasons on
  // standard error and registers no PIDs.
  EXPECT_TRUE(start_sidecars(executable_path()).ok());
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[Sidecar] Error: Python executable not found in any candidate path\n"), std::string::npos);
  EXPECT_FALSE(registered_sidecar_pids());
}

// Without the program's folder nothing is looked for; the caller decides what follows.
TEST_F(Launcher, AnUnknownExecutableFolderIsAnError) {
  // The first case has no path at all; the second is a bare file name, whose parent path is empty.
  // Both leave the folder unknown.
  for (const std::optional<fs::path>& executable : {std::optional<fs::path>(), std::optional<fs::path>("pelmora")}) {
    ::testing::internal::CaptureStderr();
    auto started = start_sidecars(executable);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "Failed to get resource dir: the executable's path is unknown");
    EXPECT_FALSE(registered_sidecar_pids());
  }
}

TEST_F(Launcher, StandardOutputReachesTheDailyLog) {
  log::init_logger();
  write_shell_script(res / "resources" / "python-env" / "bin" / "python", kEchoInterpreter);
  // The speech script is left out on purpose: its absence yields the diagnostic line that the last
  // checks look for on standard error and not in the log.
  write_file(res / "resources" / "zq-mcp" / "zaliqo_api_server.py", "");
  ::testing::internal::CaptureStderr();
  auto pids = start_sidecars_in(res, LauncherOutput::standard(), models);
  ASSERT_TRUE(pids);
  std::vector<LogEntry> entries;
  // Looks through the snapshot held in entries, which the polling below replaces; it does not read
  // the log itself.
  auto has = [&](const std::string& level, const std::string& message) {
    for (const auto& e : entries)
      if (e.level == level && e.message == message) return true;
    return false;
  };
  // Output and errors of the child travel separately, so the last line of both is awaited before
  // standard error is taken back.
  testing::eventually([&] {
    entries = read_logs(std::nullopt, std::nullopt);
    return has("INFO", "[Python] end zaliqo_api_server") && has("ERROR", "[Python Error] end-err zaliqo_api_server");
  });
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(has("INFO", "[Sidecar] Started Python API Server with PID: " + std::to_string(pids->api_server)));
  EXPECT_TRUE(has("INFO", "[Python] crlf line"));
  EXPECT_TRUE(has("ERROR", "[Python Error] oops zaliqo_api_server"));
  EXPECT_TRUE(has("INFO", "[Python] end zaliqo_api_server"));
  // Diagnostic lines go to standard error only.
  EXPECT_NE(err.find("[Sidecar] Python Path: "), std::string::npos);
  EXPECT_NE(err.find("[ASR-GPU] GPU ASR script not found, GPU acceleration disabled\n"), std::string::npos);
  EXPECT_FALSE(has("INFO", "[ASR-GPU] GPU ASR script not found, GPU acceleration disabled"));
}

TEST(ForwardChildOutput, LongLinesAndTheEndOfThePipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The whole text is a little over 20000 bytes and fits the usual Linux pipe capacity of 65536,
  // so the write does not block although nobody reads yet.
  std::string long_line(20000, 'x');
  // Byte c3 opens a two-byte UTF-8 character that 28 cannot continue, so that line is invalid and
  // is dropped whole. After "ok" just the carriage return next to the line feed goes. "last" has
  // no line feed and is still passed on.
  std::string data = long_line + "\n\xc3\x28\nok\r\r\nlast";
  ASSERT_EQ(::write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fds[1]);
  std::vector<std::string> lines;
  // Runs in this thread until the pipe ends. With the write end still open it would wait for more
  // and not return.
  forward_child_output(fds[0], "[P] ", log::Level::Info,
                       [&](log::Level, std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"[P] " + long_line, "[P] ok\r", "[P] last"}));
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);  // closed at the end
}

}  // namespace
}  // namespace pelmora::core::services
