// The real app with its two Python services: however the app ends, the services
// end with it and free their ports; a service an earlier run left on a port is
// replaced at the next start.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "core/services/service_secret.hpp"
#include "support/desktop_session.hpp"
#include "support/fake_desktop_services.hpp"
#include "support/service_ports.hpp"
#include "support/temp_home.hpp"
#include "utils/net/http_client.hpp"
#include "utils/system/process.hpp"

namespace pelmora::testing {
namespace {

using namespace std::chrono_literals;

// Gone, or a zombie nobody reaps (the services of a killed app belong to init).
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

bool answers(int port) {
  http::Request r;
  r.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  r.timeout = 2s;
  return http::perform(r).ok();
}

bool both_answer() { return answers(38080) && answers(38081); }
bool ports_free() { return !answers(38080) && !answers(38081); }

// Everything the app logged in this home.
std::string app_log(const TempHome& home) {
  std::string text;
  std::error_code ec;
  for (const auto& file : std::filesystem::directory_iterator(home.root() / "logs", ec)) text += read_file(file.path());
  return text;
}

bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class ServicesLifetime : public ::testing::Test {
 protected:
  // The app's two services, once both answer.
  std::vector<pid_t> started_services(ShellProcess& app) {
    std::vector<pid_t> services;
    const bool up = within(90s, [&] {
      services = service_processes(app.pid());
      return services.size() == 2 && both_answer();
    });
    if (!up) ADD_FAILURE() << "the app did not start its two services:\n" << app.stderr_text();
    return services;
  }

  ServicePortsLock ports;
  TempHome home;
  VirtualDisplay display;
};

TEST_F(ServicesLifetime, EndWithTheAppHoweverItEnds) {
  struct Way {
    const char* what;
    std::function<void(ShellProcess&, FakeDesktopServices&)> end;
    int exit_code;
  } ways[] = {
      {"closing the window",
       [](ShellProcess& app, FakeDesktopServices&) {
         app.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
       },
       0},
      {"the tray's 退出",
       [](ShellProcess&, FakeDesktopServices& tray) {
         auto item = tray.wait_for_item(60);
         ASSERT_TRUE(item);
         for (const auto& entry : tray.wait_for_menu(*item, 4, 60))
           if (entry.label == "退出") tray.click(*item, entry.id, false);
       },
       0},
      {"SIGTERM", [](ShellProcess& app, FakeDesktopServices&) { ::kill(app.pid(), SIGTERM); }, 0},
      {"SIGINT", [](ShellProcess& app, FakeDesktopServices&) { ::kill(app.pid(), SIGINT); }, 0},
      {"SIGKILL", [](ShellProcess& app, FakeDesktopServices&) { ::kill(app.pid(), SIGKILL); }, 128 + SIGKILL},
  };
  for (const auto& way : ways) {
    SessionBus bus;  // a tray host of its own for each start
    FakeDesktopServices desktop{bus.address()};
    ShellProcess app(display.name(), bus.address(), {}, PELMORA_DRIVEN_EXECUTABLE);
    const std::vector<pid_t> services = started_services(app);
    ASSERT_EQ(services.size(), 2u) << way.what;
    way.end(app, desktop);
    EXPECT_EQ(app.wait_exit(), way.exit_code) << way.what << "\n" << app.stderr_text();
    // Two seconds is what the services promise; the wait allows for a loaded machine.
    const auto app_gone = std::chrono::steady_clock::now();
    EXPECT_TRUE(within(10s, [&] { return process_gone(services[0]) && process_gone(services[1]) && ports_free(); }))
        << way.what;
    std::printf("%s: services gone %lld ms after the app\n", way.what,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - app_gone)
                                           .count()));
    for (pid_t pid : services)
      if (!process_gone(pid)) ::kill(pid, SIGKILL);
  }
}

TEST_F(ServicesLifetime, AServiceAnEarlierRunLeftIsReplaced) {
  // A link service as an app that did not end its services left it: nobody holds its standard input.
  ASSERT_TRUE(core::services::service_secret().ok());
  auto stale = spawn_child(ProcessSpec{std::string(PELMORA_BUILD_DIR) + "/resources/python-env/bin/python",
                                       {std::string(PELMORA_BUILD_DIR) + "/resources/zq-mcp/zaliqo_api_server.py"},
                                       std::nullopt,
                                       {}},
                           false);
  ASSERT_TRUE(stale.ok()) << stale.error();
  ASSERT_TRUE(within(30s, [] { return answers(38080); }));

  ShellProcess app(display.name(), "", {}, PELMORA_DRIVEN_EXECUTABLE);
  const std::vector<pid_t> services = started_services(app);
  EXPECT_EQ(services.size(), 2u);
  EXPECT_EQ(wait_child(stale->pid), 0) << "the earlier run's service did not end";
  const std::string ended = "[Sidecar] Ended zaliqo_api_server.py left on port 38080 by an earlier run (PID " +
                            std::to_string(stale->pid) + ")";
  EXPECT_TRUE(within(10s, [&] { return app_log(home).find(ended) != std::string::npos; })) << app.stderr_text();
  EXPECT_EQ(app.stderr_text().find("Address already in use"), std::string::npos) << app.stderr_text();

  app.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_TRUE(within(10s, ports_free));
}

}  // namespace
}  // namespace pelmora::testing
