// Who holds a port, and freeing a service's port of what an earlier run left.
#include "core/services/stale_service.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/services/port_listener.hpp"
#include "support/eventually.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_home.hpp"
#include "utils/system/process.hpp"

namespace pelmora::core::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempHome;
using testing::write_file;

// Listens on `port` (0: any) on 127.0.0.1 while it lives.
class Listener {
 public:
  explicit Listener(int port = 0) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0)
      throw std::runtime_error("cannot listen");
    // With port 0 the kernel picks the number during bind, so the real one has to be read back
    // from the socket before port() can report it.
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// Runs against the real process tables, with this process as the listener, so the expected uid,
// pid and argv are known without starting anything.
TEST(PortListener, NamesTheProcessThatListensAndNothingOnAFreePort) {
  Listener listener;
  auto found = find_port_listener(listener.port());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->uid, ::getuid());
  // The pid is optional apart from the uid: the uid stands in the socket table, while the pid
  // needs a process that is seen to hold the socket.
  ASSERT_TRUE(found->pid);
  EXPECT_EQ(*found->pid, ::getpid());
  ASSERT_FALSE(found->argv.empty());
  // The path before the program's name depends on how the test was started, so a part of argv[0]
  // is compared and not the whole.
  EXPECT_NE(found->argv[0].find("test_core_services"), std::string::npos) << found->argv[0];

  EXPECT_FALSE(find_port_listener(static_cast<std::uint16_t>(testing::closed_port())));
}

TEST(PortListener, ReadsOnlyListeningSocketsOfThePortFromBothTables) {
  // A socket table as the kernel writes it; 38080 is 94C0 in hex.
  const std::string header =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  // An empty uid means that no listener may be found. State 0A is a listening socket and 01 an
  // established one, so the connected row is refused although its local port matches. The cut line
  // has the right port and state but ends before the uid column, and a listener without an owner
  // must not be reported.
  struct Case {
    const char* what;
    std::string tcp;
    std::string tcp6;
    std::optional<unsigned> uid;
  } cases[] = {
      {"listening on loopback",
       "   0: 0100007F:94C0 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 4242 1\n", "", 1000u},
      {"on every address", "   0: 00000000:94C0 00000000:0000 0A 00000000:00000000 00:00000000 00000000  7 0 11 1\n",
       "", 7u},
      {"only connected, not listening",
       "   0: 0100007F:94C0 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000 0 4243 1\n", "",
       std::nullopt},
      {"another port", "   0: 0100007F:94C1 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 4244 1\n",
       "", std::nullopt},
      {"IPv6 only", "",
       "   0: 00000000000000000000000000000000:94C0 00000000000000000000000000000000:0000 0A 00000000:00000000 "
       "00:00000000 00000000  1001 0 4245 1\n",
       1001u},
      {"a cut line", "   0: 0100007F:94C0 00000000:0000 0A\n", "", std::nullopt},
  };
  for (const auto& c : cases) {
    TempHome home;
    const fs::path proc = home.dir() / "proc";
    write_file(proc / "net" / "tcp", header + c.tcp);
    write_file(proc / "net" / "tcp6", header + c.tcp6);
    auto found = find_port_listener(38080, proc);
    ASSERT_EQ(found.has_value(), c.uid.has_value()) << c.what;
    // Both sides are empty here, as the assertion above has just compared them, so there is
    // nothing to dereference.
    if (!found) continue;
    EXPECT_EQ(found->uid, *c.uid) << c.what;
    EXPECT_FALSE(found->pid) << c.what;  // no process of the fake tree holds the socket
  }
}

// A Python program under `name` that listens on `port` (ignoring SIGTERM when asked).
ChildProcess listening_script(const fs::path& folder, const std::string& name, std::uint16_t port,
                              bool ignore_sigterm = false, std::vector<std::pair<std::string, std::string>> env = {}) {
  const fs::path script = folder / name;
  // SIGTERM is ignored before the socket listens. Once the port is seen to be held, the script is
  // therefore already deaf to the signal and the caller cannot race its start-up.
  write_file(script, std::string("import signal, socket, time\n") +
                         (ignore_sigterm ? "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n" : "") +
                         "s = socket.socket()\n"
                         "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                         "s.bind(('127.0.0.1', " +
                         std::to_string(port) +
                         "))\n"
                         "s.listen()\n"
                         "time.sleep(600)\n");
  // The interpreter becomes argv[0] and the script path its first argument, so the service's name
  // is found in the arguments and not in the name of the executable.
  auto child = spawn_child(ProcessSpec{"/usr/bin/python3", {script.string()}, std::nullopt, std::move(env)}, false);
  if (!child) throw std::runtime_error(child.error());
  // Returning earlier would let a test look at a port that is still free while Python starts, and
  // the service would then seem to be gone.
  if (!testing::eventually([port] { return find_port_listener(port).has_value(); }, testing::kStateDeadline))
    throw std::runtime_error(name + " never listened on its port");
  return *child;
}

// Works for children of this process only. An ended child stays in the process table until it is
// reaped, so waitpid is asked instead of a signal probe. WNOHANG keeps each try short, and the try
// that succeeds also reaps the child, so a second call for the same pid would wait out the
// deadline and return false.
bool gone(pid_t pid) {
  return testing::eventually([pid] {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
  });
}

// The script carries no owner variable set by the test, which makes it a leftover. In the second
// round it ignores SIGTERM, so that signal alone cannot free the port and the call has to end it
// by other means.
TEST(StaleService, AServiceLeftByAnEarlierRunIsEndedAndLogged) {
  for (bool ignores_sigterm : {false, true}) {
    TempHome home;
    const auto port = static_cast<std::uint16_t>(testing::closed_port());
    ChildProcess stale = listening_script(home.dir(), "zaliqo_api_server.py", port, ignores_sigterm);
    std::vector<std::string> logged;
    auto freed = free_port_for_service(port, "zaliqo_api_server.py",
                                       [&](log::Level, std::string_view line) { logged.emplace_back(line); });
    ASSERT_TRUE(freed.ok()) << freed.error().diagnostic;
    // The port has to be free by the time the call returns, since the caller goes on to start its
    // own service there; hence no waiting here.
    EXPECT_FALSE(find_port_listener(port));
    EXPECT_TRUE(gone(stale.pid));
    // Comparing the whole list also proves that one line is logged and no more, with the same
    // words whether or not SIGTERM was enough.
    EXPECT_EQ(logged,
              std::vector<std::string>{"[Sidecar] Ended zaliqo_api_server.py left on port " + std::to_string(port) +
                                       " by an earlier run (PID " + std::to_string(stale.pid) + ")"});
  }
}

// Both halves use the same port and script name. They differ in the pid given in the owner
// variable: first a living process, then one that has ended.
TEST(StaleService, AServiceOfARunningCopyIsLeftAloneAndOneWhoseAppIsGoneIsEnded) {
  TempHome home;
  const auto port = static_cast<std::uint16_t>(testing::closed_port());
  // This process started it and says so: a running copy owns it.
  ChildProcess owned =
      listening_script(home.dir(), "asr_gpu_server.py", port, false, {{kOwnerVariable, std::to_string(::getpid())}});
  auto kept = free_port_for_service(port, "asr_gpu_server.py", [](log::Level, std::string_view) {});
  ASSERT_FALSE(kept.ok());
  // The holder runs under this user's uid, so the refusal must not be put down to another user.
  EXPECT_FALSE(kept.error().by_other_user);
  EXPECT_EQ(kept.error().diagnostic, "[Sidecar] Port " + std::to_string(port) +
                                         " is held by asr_gpu_server.py of a running copy of the app (PID " +
                                         std::to_string(owned.pid) + "); it is left alone");
  // Signal 0 delivers nothing; it only asks whether the pid still exists.
  EXPECT_EQ(::kill(owned.pid, 0), 0);
  ::kill(owned.pid, SIGKILL);
  // Waiting for the end matters beyond tidiness: the next script binds the same port, which the
  // killed one holds until it has exited.
  wait_child(owned.pid);

  // The app it names has ended (a reaped child's id).
  ChildProcess ended_app = spawn_child(ProcessSpec{"/bin/true", {}, std::nullopt, {}}, false).value();
  // Until it is reaped, an ended child still occupies its pid and could pass for a running app.
  wait_child(ended_app.pid);
  ChildProcess orphan =
      listening_script(home.dir(), "asr_gpu_server.py", port, false, {{kOwnerVariable, std::to_string(ended_app.pid)}});
  auto freed = free_port_for_service(port, "asr_gpu_server.py", [](log::Level, std::string_view) {});
  ASSERT_TRUE(freed.ok()) << freed.error().diagnostic;
  EXPECT_TRUE(gone(orphan.pid));
}

TEST(StaleService, AnythingElseOnThePortIsNamedAndLeftAlone) {
  TempHome home;
  const auto port = static_cast<std::uint16_t>(testing::closed_port());
  ChildProcess other = listening_script(home.dir(), "other_server.py", port);
  // The outcome is kept and the script killed before anything is asserted. A failing ASSERT leaves
  // the test at once, and the script would otherwise sleep on for up to 600 seconds.
  auto freed = free_port_for_service(port, "zaliqo_api_server.py", [](log::Level, std::string_view) {});
  ::kill(other.pid, SIGKILL);
  wait_child(other.pid);
  ASSERT_FALSE(freed.ok());
  // The message gives the holder's full command line, interpreter and script path, followed by the
  // service that was kept from starting.
  EXPECT_EQ(freed.error().diagnostic, "[Sidecar] Port " + std::to_string(port) + " is held by another program (PID " +
                                          std::to_string(other.pid) + ": /usr/bin/python3 " +
                                          (home.dir() / "other_server.py").string() +
                                          "); zaliqo_api_server.py cannot start");

  // A port this process holds, and a free one.
  Listener ours;
  auto held = free_port_for_service(ours.port(), "zaliqo_api_server.py", [](log::Level, std::string_view) {});
  ASSERT_FALSE(held.ok());
  // The text after the pid is this test program's own command line, which varies with how it is
  // run, so the comparison stops at the pid.
  EXPECT_NE(held.error().diagnostic.find("is held by another program (PID " + std::to_string(::getpid())),
            std::string::npos);
  // A port that nobody holds counts as success, whatever the service is called.
  EXPECT_TRUE(free_port_for_service(static_cast<std::uint16_t>(testing::closed_port()), "x.py",
                                    [](log::Level, std::string_view) {})
                  .ok());
}

}  // namespace
}  // namespace pelmora::core::services
