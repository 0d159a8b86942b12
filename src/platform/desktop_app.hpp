#pragma once
// Our desktop web-view layer: GTK main loop, the manifest's windows with their
// web views, the page <-> back-end bridge, plug-ins, the tray. No GTK type leaks
// out of this header; every GTK and WebKit call runs on the main loop, and the
// calls below that may come from any thread post themselves there.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calls/command_call.hpp"
#include "platform/app_manifest.hpp"
#include "platform/question.hpp"
#include "platform/tray_options.hpp"
#include "utils/json/json.hpp"
#include "utils/result.hpp"

namespace pelmora::platform {

class DesktopApp;
// Drives the app from a test executable (platform/gtk/app_driver.hpp).
class AppDriver;

// A plug-in answers the calls "plugin:<name>|<command>" the grants allow, and
// may put a script into every page.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  virtual std::string page_script() const { return {}; }
  // On the main thread. `command` is the part after the bar; `call.command` the whole name.
  virtual void handle(DesktopApp& app, const std::string& command, calls::CommandCall call) = 0;
};

// Answers every page call that is not a plug-in call; called off the window's
// thread, in the order the calls came.
using InvokeHandler = std::function<void(calls::CommandCall)>;
using SetupHook = std::function<void(DesktopApp&)>;
using MenuListener = std::function<void(DesktopApp&, const std::string& item_id)>;
// Asked on the main loop before a window closes (its close button, the page, the
// window manager): true lets it close, false keeps it open.
using CloseListener = std::function<bool(DesktopApp&, const std::string& label)>;

class AppBuilder {
 public:
  AppBuilder();
  ~AppBuilder();
  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  AppBuilder& invoke_handler(InvokeHandler handler);
  AppBuilder& setup(SetupHook hook);
  // Only a test executable hands the app a driver; none by default.
  AppBuilder& driver(std::shared_ptr<AppDriver> driver);
  // Builds the application; the windows open when it runs. Call on the main thread.
  Result<std::shared_ptr<DesktopApp>> build(AppManifest manifest);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler invoke_handler_;
  SetupHook setup_;
  std::shared_ptr<AppDriver> driver_;
};

class DesktopApp {
 public:
  struct Impl;
  explicit DesktopApp(std::unique_ptr<Impl> impl);
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Opens the display and the manifest's windows, calls the set-up hook, then runs
  // the event loop until an exit request. The error is why the app could not be set up.
  Result<int> run();

  const AppManifest& manifest() const;

  // Any thread. Ends the event loop; run() then answers `code`.
  void request_exit(int code);
  // Ends the process at once, from any thread; nothing is closed first.
  [[noreturn]] static void exit_now(int code);

  // Any thread; a label no window has is ignored.
  void show_window(const std::string& label);  // visible, focused, restored
  void hide_window(const std::string& label);
  // Any thread: the event goes to every page.
  void emit(const std::string& event, Json payload);

  // Main thread. The tray's menu items arrive as menu events.
  Result<void> create_tray(const TrayOptions& options);
  // Any thread; ignored when no tray has this id.
  void set_tray_tooltip(const std::string& tray_id, const std::string& text);
  void on_menu_event(MenuListener listener);
  // Any thread; replaces the listener before.
  void on_close_requested(CloseListener listener);

  // Any thread. Asks in a modal dialog over the window `label` when it is shown,
  // else on its own; `answered` runs on the main loop.
  void ask(const std::string& label, Question question, QuestionAnswered answered);

  // Runs `work` on the main loop: at once on the main thread, else queued in order.
  void run_on_main(std::function<void()> work);
  bool on_main_thread() const;

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelmora::platform
