// The real app with its two Python services: however the app ends, the services
// end with it and free their ports; a service an earlier run left on a port is
// replaced at the next start, a running copy's never; a port another user holds
// gets no byte of the app's requests; each start makes a new secret; one copy
// runs per user.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "core/services/service_secret.hpp"
#include "support/coded_speech.hpp"
#include "support/desktop_session.hpp"
#include "support/eventually.hpp"
#include "support/fake_desktop_services.hpp"
#include "support/foreign_listener.hpp"
#include "support/local_services.hpp"
#include "support/other_user.hpp"
#include "support/platform_stand_in.hpp"
#include "support/run_pelmora.hpp"
#include "support/service_ports.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/net/http_client.hpp"
#include "utils/system/process.hpp"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gone, or a zombie nobody reaps (the services of a killed app belong to init).
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // A process that has ended and been reaped has no stat file, so the failed read counts as gone.
  if (!std::getline(stat, line)) return true;
  // The line reads `pid (name) state ...`, and the name may itself hold spaces or parentheses. So
  // the state letter is taken two characters after the last ')': in `812 (python) Z 1` that is the
  // Z.
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// A reply with an error status counts too: the secret test below gets ok() together with a 403.
// One call can take up to the two-second timeout.
bool answers(int port) {
  http::Request r;
  r.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  r.timeout = 2s;
  return http::perform(r).ok();
}

// The link service listens on 38080, the speech service on 38081.
bool both_answer() { return answers(38080) && answers(38081); }
bool ports_free() { return !answers(38080) && !answers(38081); }

// Everything the app logged in this home.
std::string app_log(const TempHome& home) {
  std::string text;
  std::error_code ec;
  // With the error code, a logs directory that is not there yet gives an empty text instead of an
  // exception, so callers can poll from the start. Directory order is unspecified; look for single
  // lines, not for an order between files.
  for (const auto& file : std::filesystem::directory_iterator(home.root() / "logs", ec)) text += read_file(file.path());
  return text;
}

// Asks at least once, even with a limit of zero. The limit is checked between calls and does not
// cut one short, so a slow condition such as both_answer() can run past it.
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
    // The failure below does not stop the test, and the list returned then is whatever the last
    // round saw. A caller that indexes into it must first assert its size.
    std::vector<pid_t> services;
    const bool up = within(90s, [&] {
      // Read afresh each round, so on success the PIDs belong to the same round in which both
      // ports answered.
      services = service_processes(app.pid());
      return services.size() == 2 && both_answer();
    });
    if (!up) ADD_FAILURE() << "the app did not start its two services:\n" << app.stderr_text();
    return services;
  }

  // Declared first, so it is made before the home and the display and released after both are
  // gone.
  ServicePortsLock ports;
  TempHome home;
  VirtualDisplay display;
};

// Five ways to end the app, each on a fresh start. The first four must end with code 0. SIGKILL
// gives the app no chance to stop anything, so there the services have to end without its help;
// its expected code is 128 + 9 = 137.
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
         // A failed assertion here leaves just this lambda; the test goes on to wait for the exit.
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
    // The services are children of the app, not of the test, so the test cannot wait for them as a
    // parent would and polls /proc and the ports instead.
    EXPECT_TRUE(within(kStateDeadline, [&] {
      return process_gone(services[0]) && process_gone(services[1]) && ports_free();
    })) << way.what;
    // For the reader of the test output; nothing is checked against this time, which includes the
    // polling above.
    std::printf("%s: services gone %lld ms after the app\n", way.what,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - app_gone)
                        .count()));
    // A service that outlived the wait is killed here, so that it does not hold its port against
    // the next way's start.
    for (pid_t pid : services)
      if (!process_gone(pid)) ::kill(pid, SIGKILL);
  }
}

TEST_F(ServicesLifetime, AServiceAnEarlierRunLeftIsReplaced) {
  // A link service as an app that did not end its services left it: nobody holds its standard input.
  ASSERT_TRUE(core::services::service_secret().ok());
  // Started by the test itself and therefore its child, which lets wait_child() below collect its
  // exit code.
  auto stale = spawn_child(ProcessSpec{std::string(PELMORA_BUILD_DIR) + "/resources/python-env/bin/python",
                                       {std::string(PELMORA_BUILD_DIR) + "/resources/zq-mcp/zaliqo_api_server.py"},
                                       std::nullopt,
                                       {}},
                           false);
  ASSERT_TRUE(stale.ok()) << stale.error();
  // The old service must hold the port before the app starts; otherwise the app could find the
  // port free and have nothing to replace.
  ASSERT_TRUE(within(kStateDeadline, [] { return answers(38080); }));

  ShellProcess app(display.name(), "", {}, PELMORA_DRIVEN_EXECUTABLE);
  const std::vector<pid_t> services = started_services(app);
  EXPECT_EQ(services.size(), 2u);
  // Ending is not enough: the code must be 0, so the old service has to finish in an orderly way.
  EXPECT_EQ(wait_child(stale->pid), 0) << "the earlier run's service did not end";
  // The PID ties the log line to this very process, not to some other one on the port.
  const std::string ended = "[Sidecar] Ended zaliqo_api_server.py left on port 38080 by an earlier run (PID " +
                            std::to_string(stale->pid) + ")";
  EXPECT_TRUE(within(kStateDeadline, [&] { return app_log(home).find(ended) != std::string::npos; }))
      << app.stderr_text();
  // This text would mean that the new service tried to bind before the old one had let go of the
  // port.
  EXPECT_EQ(app.stderr_text().find("Address already in use"), std::string::npos) << app.stderr_text();

  app.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_TRUE(within(kStateDeadline, ports_free));
}

// What a page call answers, as {"ok": value} or {"error": text}; a call made before
// the data layer is up is asked again.
Json page_call(ShellProcess& app, const std::string& command, const Json& args = Json::object()) {
  // Dumping the command as JSON gives a quoted JavaScript string, so quotes and backslashes in it
  // need no further care. The loop ends with the first value or the first error other than the
  // "not initialized" one, which is tried again after 50 ms.
  return app.eval("const command = " + Json(command).dump() + "; const args = " + args.dump() + ";" + R"JS(
    for (;;) {
      try {
        return { ok: await window.__PELMORA__.invoke(command, args) };
      } catch (error) {
        const text = String(error);
        if (!text.includes("配置管理器未初始化")) return { error: text };
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
  )JS");
}

bool page_shows(ShellProcess& app, const std::string& text) {
  // Up to 1200 rounds of 50 ms, so about a minute, then one last look whose result is returned.
  // Comparing with true makes an answer of another type count as not shown.
  return app.eval("const text = " + Json(text).dump() + ";" + R"JS(
    for (let i = 0; i < 1200 && !document.body.innerText.includes(text); i++)
      await new Promise((resolve) => setTimeout(resolve, 50));
    return document.body.innerText.includes(text);
  )JS") == true;
}

TEST_F(ServicesLifetime, AnotherUsersListenerGetsNoByteAndKeepsOutOnlyItsOwnService) {
  // The listener has to run as a different user, which not every machine allows; there the test is
  // skipped with the reason.
  if (auto problem = other_user_problem(); !problem.empty()) GTEST_SKIP() << problem;
  // With the model and a readable recording in place, a refused transcription can be laid to the
  // port and not to its input.
  install_speech_test_model(LocalServices::home_asr_models_dir());
  const fs::path audio = home.dir() / "a.wav";
  write_wav(audio, coded_samples(coded_slots("你好")));

  // The speech port is taken before the app starts: the link service still starts.
  auto speech_port = std::make_unique<ForeignListener>(38081);
  {
    ShellProcess app(display.name(), "", {}, PELMORA_DRIVEN_EXECUTABLE);
    // One service is expected here, so started_services(), which waits for two, does not fit.
    ASSERT_TRUE(within(90s, [&] { return service_processes(app.pid()).size() == 1 && answers(38080); }))
        << app.stderr_text();
    const std::string message = "本地服务端口 38081 被其他用户的程序占用，语音识别服务未启动";
    EXPECT_TRUE(within(kStateDeadline, [&] { return app_log(home).find("[ASR-GPU] " + message) != std::string::npos; }))
        << app_log(home);
    EXPECT_TRUE(page_shows(app, message));
    EXPECT_EQ(page_call(app, "check_zq_mcp_health"), Json({{"ok", true}}));
    // A transcription that succeeded would have no "error" key; value() then gives an empty
    // string, and the check fails with the dump instead of throwing.
    const Json refused = page_call(app, "transcribe_audio", {{"audioPath", audio.string()}});
    EXPECT_NE(refused.value("error", "").find("本地服务端口 38081 被其他用户的程序占用"), std::string::npos)
        << refused.dump();
    app.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
    EXPECT_EQ(app.wait_exit(), 0);
  }
  // The app's own link service must have left 38080 before the foreign listener below can take it.
  ASSERT_TRUE(within(kStateDeadline, [] { return !answers(38080); }));
  EXPECT_EQ(speech_port->counts().bytes, 0);

  // Both ports taken: runs without a window send nothing either.
  ForeignListener link_port(38080);
  PlatformStandIn platform;
  platform.start();
  // Runs one command in a process of its own and hands back its output. It throws because a lambda
  // that returns a value cannot use the ASSERT macros.
  auto invoke = [&](const std::string& command, const Json& args) {
    auto run = run_process(ProcessSpec{PELMORA_DRIVEN_EXECUTABLE,
                                       {"--invoke", command, args.dump()},
                                       std::nullopt,
                                       {{"ZALIQO_WEB_BASE", platform.base_url()}}});
    if (!run) throw std::runtime_error(run.error());
    return *run;
  };
  EXPECT_EQ(invoke("check_zq_mcp_health", Json::object()).out, "false\n");
  const auto transcribed = invoke("transcribe_audio", {{"audioPath", audio.string()}});
  EXPECT_NE(transcribed.err.find("本地服务端口 38081 被其他用户的程序占用"), std::string::npos) << transcribed.err;
  invoke("parse_zaliqo_link", {{"link", platform.share_link("7001")}});
  // The count covers all three runs above: one connection from the health check, one from the
  // parse. The transcription adds none, as its service is on 38081. Connecting is allowed; sending
  // is not.
  EXPECT_EQ(link_port.counts().connections, 2) << "the health check and the link service's channel connected";
  EXPECT_EQ(link_port.counts().bytes, 0);
  EXPECT_EQ(speech_port->counts().bytes, 0);
  const std::string log = app_log(home);
  EXPECT_NE(log.find("本地服务端口 38080 由用户"), std::string::npos) << log;
  EXPECT_NE(log.find("本地服务端口 38081 由用户"), std::string::npos) << log;
}

TEST_F(ServicesLifetime, EachStartMakesANewSecretAndTheOldOneIsRefused) {
  std::vector<std::string> secrets;
  for (int start = 0; start < 2; ++start) {
    ShellProcess app(display.name(), "", {}, PELMORA_DRIVEN_EXECUTABLE);
    started_services(app);
    // Read after the services are up, so that it is this start's secret and not the one before.
    secrets.push_back(core::services::service_secret().value());
    for (const auto& secret : secrets) {
      http::Request r;
      r.url = "http://127.0.0.1:38080/health";
      r.headers = {{"X-Pelmora-Secret", secret}};
      auto reply = http::perform(r);
      ASSERT_TRUE(reply.ok()) << reply.error().message;
      // In the second round the list holds both secrets: the first must now get 403, the second
      // 200.
      EXPECT_EQ(reply->status, secret == secrets.back() ? 200 : 403) << "start " << start;
    }
    app.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
    EXPECT_EQ(app.wait_exit(), 0);
    // The next start must meet free ports, or it would have an earlier service to replace.
    ASSERT_TRUE(within(kStateDeadline, ports_free));
  }
  // Needed besides the loop: two equal secrets would both match the last one, both get 200 and
  // pass there.
  EXPECT_NE(secrets[0], secrets[1]);
}

TEST_F(ServicesLifetime, ASecondStartBringsTheFirstWindowForwardAndEnds) {
  ShellProcess first(display.name(), "", {}, PELMORA_DRIVEN_EXECUTABLE);
  const std::vector<pid_t> services = started_services(first);
  ASSERT_EQ(services.size(), 2u);
  // Hidden first, so that a visible window later can be put down to the second start.
  first.eval(R"JS(await window.__PELMORA__.invoke("hide_to_tray");)JS");
  ASSERT_TRUE(within(kStateDeadline, [&] { return first.request(Json{{"window", "main"}})["visible"] == false; }));

  ShellProcess second(display.name(), "", {}, PELMORA_DRIVEN_EXECUTABLE);
  EXPECT_EQ(second.wait_exit(), 0) << second.stderr_text();
  EXPECT_NE(second.stderr_text().find("Pelmora 已在运行，已显示它的窗口"), std::string::npos) << second.stderr_text();
  EXPECT_TRUE(within(kStateDeadline, [&] { return first.request(Json{{"window", "main"}})["visible"] == true; }));
  // The first copy's services were never touched.
  EXPECT_EQ(service_processes(first.pid()), services);
  EXPECT_TRUE(both_answer());
  // This is part of the line logged when a leftover service is ended; its absence shows that the
  // second copy did not take the first one's services for leftovers.
  EXPECT_EQ(app_log(home).find("left on port"), std::string::npos);

  first.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
  EXPECT_EQ(first.wait_exit(), 0);
}

}  // namespace
}  // namespace pelmora::testing
