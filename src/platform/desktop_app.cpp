/*
 * Turns a manifest and the builder's parts into a running GTK application and gives other threads
 * a way into it. build checks the manifest and moves everything into one Impl; run prepares GTK,
 * opens the windows, calls setup and the driver, and stays in the event loop until an exit is
 * requested. Calls that change windows or listeners go through run_on_main, so that state is used
 * on the main thread without a lock. A cause recorded by fatal_error takes precedence over the
 * exit code.
 */
#include "platform/desktop_app.hpp"

#include <glib-unix.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gtk/app_driver.hpp"
#include "platform/gtk/app_state.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/gtk/tray_icon.hpp"
#include "platform/page_painting.hpp"

namespace pelmora::platform {

// ---- builder ----

AppBuilder::AppBuilder() = default;
AppBuilder::~AppBuilder() = default;

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::driver(std::shared_ptr<AppDriver> driver) {
  driver_ = std::move(driver);
  return *this;
}

// The manifest is checked before anything is moved out of the builder, so a refused manifest
// leaves the builder intact; a successful build empties it of its plugins and hooks.
Result<std::shared_ptr<DesktopApp>> AppBuilder::build(AppManifest manifest) {
  if (manifest.windows.empty()) return err(std::string("the manifest declares no window"));
  // Windows are looked up by label and window_by_label stops at the first match, so a second
  // window with the same label could not be reached that way.
  for (std::size_t i = 0; i < manifest.windows.size(); ++i)
    for (std::size_t j = i + 1; j < manifest.windows.size(); ++j)
      if (manifest.windows[i].label == manifest.windows[j].label)
        return err("two windows share the label " + manifest.windows[i].label);
  auto impl = std::make_unique<DesktopApp::Impl>();
  impl->manifest = std::move(manifest);
  impl->plugins = std::move(plugins_);
  impl->invoke_handler = std::move(invoke_handler_);
  impl->setup = std::move(setup_);
  impl->driver = std::move(driver_);
  // on_main_thread compares against this id, so build has to be called on the thread that will
  // later call run.
  impl->main_thread = std::this_thread::get_id();
  // A development build's page comes from the development server, which then counts as the app's own.
  if (impl->manifest.use_dev_server) impl->origins.add(origin_of(impl->manifest.dev_url));
  return std::make_shared<DesktopApp>(std::move(impl));
}

// ---- impl helpers ----

WebWindow* DesktopApp::Impl::window_by_label(std::string_view label) {
  for (auto& w : windows)
    if (w->config.label == label) return w.get();
  return nullptr;
}

WebWindow* DesktopApp::Impl::window_by_view(WebKitWebView* view) {
  for (auto& w : windows)
    if (w->view == view) return w.get();
  return nullptr;
}

Plugin* DesktopApp::Impl::plugin_by_name(std::string_view name) {
  for (auto& p : plugins)
    if (p->name() == name) return p.get();
  return nullptr;
}

namespace {

// SIGTERM and SIGINT end the event loop like closing the window, so the app
// leaves the way it always does.
gboolean on_exit_signal(gpointer data) {
  static_cast<DesktopApp*>(data)->request_exit(0);
  // Keeps the handler installed; a repeated signal has no further effect, because request_exit
  // ignores requests after the first.
  return G_SOURCE_CONTINUE;
}

gboolean drain_queue(gpointer data) {
  auto* app = static_cast<DesktopApp::Impl*>(data);
  std::deque<std::function<void()>> work;
  {
    std::lock_guard lock(app->queue_mutex);
    // The queue is swapped out under the lock and the items run after its release, so an item may
    // post more work without deadlocking. That work finds an empty queue and schedules its own
    // wake-up.
    work.swap(app->queue);
  }
  for (auto& item : work) item();
  return G_SOURCE_REMOVE;
}

}  // namespace

void DesktopApp::Impl::post(std::function<void()> work) {
  bool wake = false;
  {
    std::lock_guard lock(queue_mutex);
    // Of three posts made before drain_queue runs, the first finds the queue empty and schedules
    // it; the other two join the same batch.
    wake = queue.empty();
    queue.push_back(std::move(work));
  }
  // One wake-up per batch keeps the order of everything posted.
  if (wake) g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, this, nullptr);
}

void DesktopApp::Impl::menu_event(const std::string& item_id) {
  auto listeners = menu_listeners;  // a listener may register another
  for (auto& listener : listeners) listener(*owner, item_id);
}

void DesktopApp::Impl::fatal_error(std::string cause) {
  // The first cause is kept. The flag below covers a failure before the event loop starts, when
  // there is nothing to quit: run sees it and skips gtk_main.
  if (!setup_failure) setup_failure = std::move(cause);
  exit_requested = true;
  if (gtk_main_level() > 0) gtk_main_quit();
}

void DesktopApp::Impl::emit_to(WebWindow& window, const std::string& event, const Json& payload) {
  if (auto script = window.events.emit(event, payload, window.config.label)) run_page_script(window, *script);
}

// ---- DesktopApp ----

DesktopApp::DesktopApp(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }
DesktopApp::~DesktopApp() = default;

const AppManifest& DesktopApp::manifest() const { return impl_->manifest; }

bool DesktopApp::on_main_thread() const { return std::this_thread::get_id() == impl_->main_thread; }

// On the main thread the work is done before this returns, ahead of anything other threads still
// have queued. From another thread the call returns at once and the work runs later.
void DesktopApp::run_on_main(std::function<void()> work) {
  if (on_main_thread())
    work();
  else
    impl_->post(std::move(work));
}

Result<int> DesktopApp::run() {
  Impl& app = *impl_;
  // Read by the web process when it starts, so chosen before GTK's threads and the first web view.
  app.painting = set_up_page_painting(*system_gl_renderer());
  // Docks and window switchers match the window with its desktop entry by this
  // name: GTK's program name is the Wayland app id, and with the program class
  // (set once GTK has made its own from the program name) the X11 window class.
  const char* app_id = app.manifest.identifier.empty() ? nullptr : app.manifest.identifier.c_str();
  if (app_id) g_set_prgname(app_id);
  // Unlike gtk_init, this reports a missing display instead of ending the process, so run can
  // return an error.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* name = gdk_get_display_arg_name();
    if (!name) name = std::getenv("DISPLAY");
    return err(std::string("cannot open display: ") + (name && *name ? name : "(no DISPLAY set)"));
  }
  if (app_id) gdk_set_program_class(app_id);
  if (app.manifest.default_icon) {
    const WindowIcon& icon = *app.manifest.default_icon;
    // The pixbuf does not copy the samples and no release callback is given, so the manifest's
    // RGBA data has to outlive the icon. A row takes width * 4 bytes: 32 pixels make 128.
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                          icon.height, icon.width * 4, nullptr, nullptr));
    if (pixbuf) gtk_window_set_default_icon(pixbuf.get());
  }
  create_web_context(app);
  register_schemes(app);
  handle_downloads(app);
  for (const auto& config : app.manifest.windows)
    if (auto opened = open_window(app, config); !opened) return err(std::move(opened).error());

  g_unix_signal_add(SIGTERM, on_exit_signal, this);
  g_unix_signal_add(SIGINT, on_exit_signal, this);
  // The windows are open by now but the main loop has not been entered, so setup can already find
  // them by label.
  if (app.setup) app.setup(*this);
  if (app.driver) app.driver->start(app);
  // Setup or the driver may have asked to exit already. Entering the loop then would leave it
  // running, as the quit was skipped with no loop to end and later request_exit calls are ignored.
  if (!app.exit_requested) gtk_main();

  for (auto& window : app.windows)
    if (window->window) {
      GtkWidget* widget = window->window;
      // Cleared before the destroy, so code that runs during destruction finds no window;
      // show_window, hide_window and ask test for this null.
      window->window = nullptr;
      window->view = nullptr;
      gtk_widget_destroy(widget);
    }
  if (app.setup_failure) return err(*app.setup_failure);
  return app.exit_code;
}

void DesktopApp::request_exit(int code) {
  run_on_main([this, code] {
    Impl& app = *impl_;
    // The first request decides the code: request_exit(0) followed by request_exit(3) ends with 0.
    // A fatal_error counts as a request too.
    if (app.exit_requested) return;
    app.exit_requested = true;
    app.exit_code = code;
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void DesktopApp::exit_now(int code) {
  // _Exit skips destructors and atexit handlers and need not flush streams, so buffered output is
  // written out first.
  std::fflush(nullptr);
  std::_Exit(code);
}

void DesktopApp::show_window(const std::string& label) {
  run_on_main([this, label] {
    WebWindow* window = impl_->window_by_label(label);
    if (!window || !window->window) return;
    GtkWindow* gtk_window = GTK_WINDOW(window->window);
    gtk_widget_show(window->window);
    gtk_window_present(gtk_window);
    gtk_window_deiconify(gtk_window);
  });
}

void DesktopApp::hide_window(const std::string& label) {
  run_on_main([this, label] {
    WebWindow* window = impl_->window_by_label(label);
    if (window && window->window) gtk_widget_hide(window->window);
  });
}

void DesktopApp::emit(const std::string& event, Json payload) {
  // Event and payload are held by value, because the caller may have returned before queued work
  // runs.
  run_on_main([this, event, payload = std::move(payload)] {
    for (auto& window : impl_->windows)
      if (auto script = window->events.emit(event, payload)) run_page_script(*window, *script);
  });
}

Result<void> DesktopApp::create_tray(const TrayOptions& options) {
  // Runs directly on the calling thread so the error can be returned; call it on the main thread,
  // where the tray list is read without a lock.
  auto tray = TrayIcon::create(*impl_, options);
  if (!tray) return err(std::move(tray).error());
  impl_->trays.push_back(std::move(*tray));
  return {};
}

void DesktopApp::set_tray_tooltip(const std::string& tray_id, const std::string& text) {
  run_on_main([this, tray_id, text] {
    for (auto& tray : impl_->trays)
      if (tray->id() == tray_id) tray->set_tooltip(text);
  });
}

void DesktopApp::on_menu_event(MenuListener listener) {
  run_on_main([this, listener = std::move(listener)] { impl_->menu_listeners.push_back(listener); });
}

void DesktopApp::on_close_requested(CloseListener listener) {
  // A later listener replaces the earlier one, whereas menu listeners add up.
  run_on_main([this, listener = std::move(listener)] { impl_->close_listener = listener; });
}

void DesktopApp::ask(const std::string& label, Question question, QuestionAnswered answered) {
  // The parent is chosen when the work runs, not when ask is called, since the window may be
  // hidden in between. The lambda gives the answer callback away, so it is good for one run.
  run_on_main([this, label, question = std::move(question), answered = std::move(answered)]() mutable {
    WebWindow* window = impl_->window_by_label(label);
    // A hidden window (the app lives in the tray) would hold the question out of sight.
    GtkWindow* parent =
        window && window->window && gtk_widget_get_visible(window->window) ? GTK_WINDOW(window->window) : nullptr;
    ask_question(*impl_, parent, question, std::move(answered));
  });
}

}  // namespace pelmora::platform
