#pragma once
// The real app for the end-to-end journeys: started in its test mode on a private
// display, its platform hosts pointed at a loopback stand-in, a recording xdg-open
// first on its PATH. Ending it closes its window first, then ends the Python
// services it started if they are still there.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/desktop_session.hpp"
#include "utils/json/json.hpp"

namespace pelmora::testing {

class JourneyApp {
 public:
  JourneyApp(const std::string& display, const std::string& path_variable, const std::string& platform_base,
             const std::string& executable);
  ~JourneyApp();
  JourneyApp(const JourneyApp&) = delete;
  JourneyApp& operator=(const JourneyApp&) = delete;

  ShellProcess& shell() { return *shell_; }
  // Evaluates `body` with the page helpers of page_actions.hpp.
  Json run(const std::string& body);
  // Waits for the dialog the page just opened and answers it as its user would;
  // returns what the dialog showed.
  Json answer_dialog(const Json& with);
  // Writes the visible page to <build>/journeys/<name>.png.
  void snapshot(const std::string& name);
  // Waits until the app started its two services and notes them for the end.
  void expect_services();
  // Closes the window; true when the app then ended with 0.
  bool close();
  // Waits for an app that ends by itself (the page asked it to); its exit code.
  int wait_exit();

 private:
  std::unique_ptr<ShellProcess> shell_;
  std::vector<pid_t> services_;
  bool closed_ = false;
};

// Where the journeys' snapshots go.
std::string journey_artefact(const std::string& name);

}  // namespace pelmora::testing
