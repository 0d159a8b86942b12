#pragma once
// What command handlers may ask of the running application. The desktop shell
// implements it over the window; headless runs use a stand-in without a window.
#include <optional>
#include <string>

namespace pelmora::app {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Ends the event loop; the process then exits with `code`.
  virtual void request_exit(int code) = 0;
};

// For runs without a window (`--invoke`, tests): remembers the exit request.
class HeadlessApp : public AppHandle {
 public:
  void request_exit(int code) override { exit_code_ = code; }
  std::optional<int> exit_code() const { return exit_code_; }

 private:
  std::optional<int> exit_code_;
};

}  // namespace pelmora::app
