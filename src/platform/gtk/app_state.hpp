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

#include "platform/desktop_app.hpp"
#include "platform/event_hub.hpp"

namespace pelmora::platform {

struct WebWindow {
  WindowConfig config;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  EventHub events;  // the page's subscriptions and the events held for it
  bool loaded = false;
};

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
  std::vector<std::unique_ptr<WebWindow>> windows;
  std::vector<std::unique_ptr<TrayIcon>> trays;
  std::vector<MenuListener> menu_listeners;
  // Called once when a window's page has loaded for the first time.
  std::vector<std::function<void(WebWindow&)>> first_load_hooks;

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
};

// The one web context, its profile in the folder the start-up chose (web_window.cpp).
void create_web_context(DesktopApp::Impl& app);
// Window and web view for one entry of the manifest (web_window.cpp).
Result<void> open_window(DesktopApp::Impl& app, const WindowConfig& config);
void run_page_script(WebWindow& window, const std::string& script);

// The two schemes: the page's files and its calls (schemes.cpp).
void register_schemes(DesktopApp::Impl& app);

// "plugin:event|..." and "plugin:window|..." (core_plugins.cpp).
void handle_event_call(WebWindow& window, const std::string& command, IpcRequest request);
void handle_window_call(DesktopApp::Impl& app, WebWindow& caller, const std::string& command, IpcRequest request);

// Optional stdin driver for end-to-end tests (test_driver.cpp).
void start_test_driver_if_asked(DesktopApp::Impl& app);

}  // namespace pelmora::platform
