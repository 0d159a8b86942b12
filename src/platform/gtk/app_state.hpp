#pragma once
// Inside the desktop layer only: the GTK and WebKit objects behind DesktopApp.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/app_origin.hpp"
#include "platform/desktop_app.hpp"
#include "platform/event_hub.hpp"
#include "platform/page_painting.hpp"
#include "platform/question.hpp"

namespace pelmora::platform {

struct WebWindow {
  WindowConfig config;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  EventHub events;  // the page's subscriptions and the events held for it
  bool loaded = false;
  // What the last resized event reported (GTK tells size and maximised state apart).
  int width = -1;
  int height = -1;
  bool maximized = false;
  // The pointer on the page, for the moves it asks for: a move starts only once
  // the held button travels past the drag threshold, so a click (and the first
  // click of a double click) never hands the pointer to the window manager.
  struct Pointer {
    guint button = 0;  // of the last press; 0 before any
    int press_x = 0;   // root coordinates of that press
    int press_y = 0;
    bool held = false;
    bool move_requested = false;
  } pointer;
};

class AppDriver;
class TrayIcon;

struct DesktopApp::Impl {
  DesktopApp* owner = nullptr;
  AppManifest manifest;
  std::vector<std::unique_ptr<Plugin>> plugins;
  InvokeHandler invoke_handler;
  SetupHook setup;
  std::thread::id main_thread;

  std::mutex queue_mutex;
  std::deque<std::function<void()>> queue;  // work posted to the main loop, in order

  WebKitWebContext* context = nullptr;
  Painting painting = Painting::Gpu;  // chosen once before the first web view
  AppOrigins origins;  // the pages that are the app's own
  std::vector<std::unique_ptr<WebWindow>> windows;
  std::vector<std::unique_ptr<TrayIcon>> trays;
  std::vector<MenuListener> menu_listeners;
  // Asked before a window closes; none: every window closes when asked to.
  CloseListener close_listener;
  // A test executable's driver (platform/gtk/app_driver.hpp); the shipped app has none.
  std::shared_ptr<AppDriver> driver;

  bool exit_requested = false;
  int exit_code = 0;
  // Why the app could not be set up, found while the loop runs; run() then answers it.
  std::optional<std::string> setup_failure;

  WebWindow* window_by_label(std::string_view label);
  WebWindow* window_by_view(WebKitWebView* view);
  Plugin* plugin_by_name(std::string_view name);
  void post(std::function<void()> work);
  void menu_event(const std::string& item_id);
  // Ends the loop; run() answers `cause` as its error.
  void fatal_error(std::string cause);
  // Sends an event to one window: its Any subscriptions and those of its label.
  void emit_to(WebWindow& window, const std::string& event, const Json& payload);
};

// The one web context, its profile in the folder the start-up chose (web_window.cpp).
void create_web_context(DesktopApp::Impl& app);
// Window and web view for one entry of the manifest (web_window.cpp).
Result<void> open_window(DesktopApp::Impl& app, const WindowConfig& config);
void run_page_script(WebWindow& window, const std::string& script);
// The address the window's page loads from: the embedded files, or the
// development server in a development build.
std::string start_url(const DesktopApp::Impl& app, const WindowConfig& config);

// Only the app's own pages in the window; new windows open outside (navigation.cpp).
void guard_navigation(DesktopApp::Impl& app, WebWindow& window);
// Downloads land in the download folder without replacing a file (downloads.cpp).
void handle_downloads(DesktopApp::Impl& app);
// "pelmora:window-resized" on size and maximised-state changes, and the pointer
// the moves start from (window_events.cpp).
void watch_window(DesktopApp::Impl& app, WebWindow& window);
// The page asked to move the window with the held button (window_events.cpp).
void request_move(WebWindow& window);

// Tell the driver, if any, of a dialog the app opened in `widget` and of its
// end; `answer` answers it as its user would (question_dialog.cpp).
void dialog_opened(DesktopApp::Impl& app, GtkWidget* widget, Json description,
                   std::function<void(const Json&)> answer);
void dialog_closed(DesktopApp::Impl& app, GtkWidget* widget);
// A modal question over `parent` (none: on its own), told to the driver;
// `decided` gets true for the yes button (question_dialog.cpp).
void ask_question(DesktopApp::Impl& app, GtkWindow* parent, const Question& question, QuestionAnswered decided);

// The two schemes: the page's files and its calls (schemes.cpp).
void register_schemes(DesktopApp::Impl& app);

// "plugin:event|..." and "plugin:window|..." (core_plugins.cpp).
void handle_event_call(WebWindow& window, const std::string& command, calls::CommandCall call);
void handle_window_call(DesktopApp::Impl& app, WebWindow& caller, const std::string& command, calls::CommandCall call);

}  // namespace pelmora::platform
