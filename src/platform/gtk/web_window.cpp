// The manifest's windows: a GTK window holding one web view that shows the app's
// page, with the bridge and the plug-in scripts put into it before its own scripts.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/app_origin.hpp"
#include "platform/gtk/app_driver.hpp"
#include "platform/gtk/app_state.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/page_scripts.hpp"
#include "utils/files/paths.hpp"

namespace pelmora::platform {
namespace {

// The web view keeps its profile where the start-up said (WEBVIEW2_USER_DATA_FOLDER),
// so the page's local storage outlives the process.
std::filesystem::path profile_folder() {
  if (const char* folder = std::getenv("WEBVIEW2_USER_DATA_FOLDER"); folder && *folder) return folder;
  return framework_app_data_dir() / "WebView";
}

}  // namespace

void create_web_context(DesktopApp::Impl& app) {
  const std::filesystem::path folder = profile_folder();
  const std::string data = folder.string();
  const std::string cache = (folder / "cache").string();
  GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  app.context = webkit_web_context_new_with_website_data_manager(data_manager.get());
}

namespace {

void add_script(const DesktopApp::Impl& app, WebKitUserContentManager* manager, const std::string& source) {
  if (source.empty()) return;
  // Only the app's own pages get the bridge, and only in the top frame.
  std::vector<std::string> patterns;
  for (const auto& origin : app.origins.list()) patterns.push_back(origin + "/*");
  std::vector<const char*> allowed;
  for (const auto& pattern : patterns) allowed.push_back(pattern.c_str());
  allowed.push_back(nullptr);
  UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed.data(), nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

struct WindowSignals {
  DesktopApp::Impl* app;
  WebWindow* window;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    // A new document: the old page's subscriptions went with it.
    s->window->events.reset();
  } else if (event == WEBKIT_LOAD_FINISHED && !s->window->loaded) {
    s->window->loaded = true;
    if (s->app->driver) s->app->driver->page_loaded(*s->window);
  }
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (s->window->loaded) return;  // the page had run; the engine shows its own error page on reload
  // The web view never came up (its helper process is missing or died at once): a start-up failure.
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                    : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? "was terminated"
                                                                       : "crashed";
  s->app->fatal_error("the web view of window " + s->window->config.label + " could not start: its process " + why);
}

// The page's own window.close() (a fallback of its close button) closes the window.
void on_close_requested(WebKitWebView*, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (s->window->window) gtk_window_close(GTK_WINDOW(s->window->window));
}

// Every way of closing the window passes here first; the app's listener may keep it open.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (!s->app->close_listener) return FALSE;
  auto listener = s->app->close_listener;  // it may replace itself
  return listener(*s->app->owner, s->window->config.label) ? FALSE : TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  // Closing the window ends the app; when the loop is already ending this is a no-op.
  if (s->window->window) {
    s->window->window = nullptr;
    s->window->view = nullptr;
    s->app->owner->request_exit(0);
  }
}

}  // namespace

Result<void> open_window(DesktopApp::Impl& app, const WindowConfig& config) {
  auto window = std::make_unique<WebWindow>();
  window->config = config;

  GObjectPtr<WebKitUserContentManager> scripts(webkit_user_content_manager_new());
  add_script(app, scripts.get(), bridge_script(config.label));
  add_script(app, scripts.get(), drag_region_script());
  for (const auto& plugin : app.plugins) add_script(app, scripts.get(), plugin->page_script());

  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.context, "user-content-manager", scripts.get(), nullptr));
  scripts.reset();
  if (!view) return err("cannot create the web view of window " + config.label);
  // Painting on the processor, the page is also composed there: a GL compositor on a
  // software renderer costs more for each frame than painting the changed part afresh.
  if (app.painting == Painting::Cpu)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(gtk_window);
  gtk_window_set_title(w, config.title.c_str());
  gtk_window_set_default_size(w, static_cast<int>(config.width), static_cast<int>(config.height));
  if (config.min_width || config.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(config.min_width.value_or(0));
    hints.min_height = static_cast<int>(config.min_height.value_or(0));
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(w, config.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(w, config.resizable ? TRUE : FALSE);
  if (config.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  // The icon theme's image of the app, as its desktop entry names it (an installed
  // app has one); without it the window keeps the embedded default icon.
  const char* icon_name = app.manifest.identifier.c_str();
  if (*icon_name && gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), icon_name))
    gtk_window_set_icon_name(w, icon_name);
  gtk_container_add(GTK_CONTAINER(gtk_window), view);

  window->window = gtk_window;
  window->view = WEBKIT_WEB_VIEW(view);
  WebWindow* raw = window.get();
  app.windows.push_back(std::move(window));

  auto* signals = new WindowSignals{&app, raw};  // lives as long as the process
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), signals);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), signals);
  g_signal_connect(view, "close", G_CALLBACK(on_close_requested), signals);
  g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete), signals);
  g_signal_connect(gtk_window, "destroy", G_CALLBACK(on_destroy), signals);
  guard_navigation(app, *raw);
  watch_window(app, *raw);

  webkit_web_view_load_uri(raw->view, start_url(app, config).c_str());
  if (config.visible) gtk_widget_show_all(gtk_window);
  return {};
}

std::string start_url(const DesktopApp::Impl& app, const WindowConfig& config) {
  if (!app.manifest.use_dev_server) return app_url(config.url);
  // The development server serves the entry page at its root.
  return app.manifest.dev_url.text;
}

void run_page_script(WebWindow& window, const std::string& script) {
  if (!window.view) return;
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace pelmora::platform
