/*
 * Steers one app process through its shell: scripts, dialog answers and snapshots go out as
 * requests, and the exit code comes back at the end. The service pids noted by expect_services are
 * the ones the destructor signals. close and wait_exit share a flag, so the window is not asked to
 * close once either has run.
 */
#include "support/journey_app.hpp"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "support/eventually.hpp"
#include "support/page_actions.hpp"
#include "support/service_ports.hpp"
#include "support/tree_paths.hpp"

namespace pelmora::testing {

std::string journey_artefact(const std::string& name) {
  const auto folder = std::filesystem::path(PELMORA_BUILD_DIR) / "journeys";
  std::filesystem::create_directories(folder);
  return (folder / (name + ".png")).string();
}

JourneyApp::JourneyApp(const std::string& display, const std::string& path_variable, const std::string& platform_base,
                       const std::string& executable)
    : shell_(std::make_unique<ShellProcess>(display, "",
                                            std::map<std::string, std::optional<std::string>>{
                                                {"PATH", path_variable},
                                                {"ZALIQO_WEB_BASE", platform_base},
                                                {"ZALIQO_IES_BASE", platform_base},
                                            },
                                            executable)) {}

// The window closes first, so the app can end its services itself; the noted ones then get
// SIGTERM. Without a call to expect_services there are none to signal and no ports to wait for.
JourneyApp::~JourneyApp() {
  close();
  for (pid_t pid : services_) ::kill(pid, SIGTERM);
  if (!services_.empty()) wait_until_service_ports_free();
}

Json JourneyApp::run(const std::string& body) { return shell_->eval(page_script(body)); }

Json JourneyApp::answer_dialog(const Json& with) {
  Json open;
  const auto opened = [&] {
    // Each poll overwrites `open`, so after the wait it holds the list that ended it, and back()
    // has an element.
    open = shell_->request(Json{{"dialogs", true}});
    return !open.empty();
  };
  if (!eventually(opened, kStateDeadline, std::chrono::milliseconds(20))) throw std::runtime_error("no dialog opened");
  shell_->request(Json{{"answer_dialog", open.back()["id"]}, {"with", with}});
  return open.back();
}

void JourneyApp::snapshot(const std::string& name) {
  const std::string path = journey_artefact(name);
  // An old picture is removed first, so it cannot pass for the new one.
  std::filesystem::remove(path);
  shell_->request(Json{{"snapshot", path}});
}

void JourneyApp::expect_services() {
  const auto started = [&] {
    // Stored on every poll, so if only one service starts, the destructor still knows its pid
    // after the throw.
    services_ = service_processes(shell_->pid());
    return services_.size() >= 2;
  };
  if (eventually(started, kStateDeadline, std::chrono::milliseconds(20))) return;
  throw std::runtime_error("the app did not start its two services; stderr:\n" + shell_->stderr_text());
}

bool JourneyApp::close() {
  if (closed_) return true;
  // Set before the send, so if that throws, the destructor does not write to the app again.
  closed_ = true;
  shell_->send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
  return shell_->wait_exit() == 0;
}

int JourneyApp::wait_exit() {
  closed_ = true;  // nothing more may be written to an app that is gone
  return shell_->wait_exit();
}

}  // namespace pelmora::testing
