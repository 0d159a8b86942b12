// End-to-end tests drive the real app through this: with PELMORA_TEST_DRIVER=1
// pelmora-driven reads one JSON request per line on standard input once its main page
// has loaded, and answers each with one JSON line on standard output (carrying the
// request's "id" when it had one); requests run one at a time, in order:
//   {"eval": "<async function body>"}  -> {"ok": <its JSON result>} or {"error": "<text>"}
//   {"snapshot": "<path.png>"}         -> the visible page written as PNG
//   {"window": "<label>"}              -> the window's state (size, title, decoration, icon, ...)
//   {"resize": "<label>", "width": w, "height": h} -> asks the window for that size
//   {"emit": "<event>", "payload": v}  -> emits the event from a thread of its own
//   {"emit": "<event>", "payloads": [v, ...]} -> emits one event per payload, in order,
//                                         from a thread of its own (a burst)
//   {"console_errors": true}           -> the page's console errors, uncaught errors and
//                                         unhandled rejections since its document loaded
//   {"dialogs": true}                  -> the open dialogs: id, dialog, kind, title, message,
//                                         labels, filters, name, active (has the focus), focus
//                                         (its focus widget: entry, realized, text, or null),
//                                         accept_enabled (its accept button, or null), ...
//   {"answer_dialog": id, "with": v}   -> answers a dialog as the user would: a path, a list
//                                         of paths or null for a chooser, true or false for a question
//   {"clipboard": true}                -> the clipboard's text, or null
#include "support/driven/test_driver.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gtk/app_driver.hpp"
#include "platform/gtk/owned.hpp"

namespace pelmora::driven {
namespace {

// The desktop layer's own types: its windows, views and owners of GLib values.
using namespace platform;

// A dialog a page opened and nobody answered yet.
struct OpenDialog {
  std::uint64_t id = 0;
  Json description;  // kind, title, message, labels, filters, name, ...
  std::function<void(const Json& answer)> answer;
  GtkWidget* widget = nullptr;  // its window
};

struct Driver {
  DesktopApp::Impl* app = nullptr;
  WebWindow* page = nullptr;  // the first window whose page loaded
  std::deque<Json> waiting;   // requests read before the page was ready
  bool busy = false;
  Json current_id;                  // the id of the request being answered
  std::uint64_t generation = 0;     // bumped when an answer is given; a late callback of an older one is dropped
  std::vector<OpenDialog> dialogs;  // in the order they opened
  std::uint64_t next_dialog_id = 1;
};

// What an asynchronous engine call needs to find its request again.
struct Pending {
  Driver* driver;
  std::uint64_t generation;
  std::string path;  // snapshots only
};

void write_line(const Json& answer) {
  std::string line = dump_json(answer) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void next(Driver& driver);

void done(Driver& driver, Json answer) {
  if (!driver.current_id.is_null()) answer["id"] = driver.current_id;
  write_line(answer);
  driver.busy = false;
  driver.current_id = nullptr;
  ++driver.generation;
  next(driver);
}

// The page's document was replaced while an evaluation ran in it: that evaluation
// may never report back, so it is answered now.
void on_page_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* driver = static_cast<Driver*>(data);
  if (event == WEBKIT_LOAD_COMMITTED && driver->busy) done(*driver, Json{{"error", "the page was replaced"}});
}

// Records what the page reports as errors, for {"console_errors": true}.
constexpr const char* kConsoleErrorsScript = R"JS((() => {
  const errors = [];
  Object.defineProperty(window, "__PELMORA_TEST_ERRORS__", { value: errors });
  const text = (v) => (v instanceof Error ? `${v.name}: ${v.message}` : typeof v === "string" ? v : JSON.stringify(v));
  const original = console.error.bind(console);
  console.error = (...args) => { errors.push(args.map(text).join(" ")); original(...args); };
  window.addEventListener("error", (e) => errors.push(e.error ? text(e.error) : String(e.message)));
  window.addEventListener("unhandledrejection", (e) => errors.push("Unhandled rejection: " + text(e.reason)));
})();)JS";

Json window_state(DesktopApp::Impl& app, const std::string& label) {
  WebWindow* w = app.window_by_label(label);
  if (!w || !w->window) return Json{{"error", "no window " + label}};
  GtkWindow* window = GTK_WINDOW(w->window);
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  GdkRectangle screen{};
  GdkDisplay* display = gtk_widget_get_display(w->window);
  if (GdkMonitor* monitor = gdk_display_get_monitor(display, 0)) gdk_monitor_get_geometry(monitor, &screen);
  const GListPtr icons(gtk_window_get_default_icon_list());
  int icon_width = 0, icon_height = 0;
  if (icons) {
    icon_width = gdk_pixbuf_get_width(GDK_PIXBUF(icons->data));
    icon_height = gdk_pixbuf_get_height(GDK_PIXBUF(icons->data));
  }
  GdkWindowState flags = static_cast<GdkWindowState>(0);
  int content_x = 0, content_y = 0;
  if (GdkWindow* gdk = gtk_widget_get_window(w->window)) flags = gdk_window_get_state(gdk);
  if (GdkWindow* gdk = w->view ? gtk_widget_get_window(GTK_WIDGET(w->view)) : nullptr)
    gdk_window_get_origin(gdk, &content_x, &content_y);
  Json state = {{"title", gtk_window_get_title(window) ? gtk_window_get_title(window) : ""},
                {"maximized", (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0},
                {"minimized", (flags & GDK_WINDOW_STATE_ICONIFIED) != 0},
                {"zoom", w->view ? webkit_web_view_get_zoom_level(w->view) : 1.0},
                {"accelerated", w->view && webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(
                                               w->view)) != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
                {"content_x", content_x},
                {"content_y", content_y},
                {"visible", gtk_widget_get_visible(w->window) == TRUE},
                {"decorated", gtk_window_get_decorated(window) == TRUE},
                {"width", width},
                {"height", height},
                {"x", x},
                {"y", y},
                {"screen_width", screen.width},
                {"screen_height", screen.height},
                {"icon_width", icon_width},
                {"icon_height", icon_height},
                {"icon_name", gtk_window_get_icon_name(window) ? gtk_window_get_icon_name(window) : ""},
                {"program_name", g_get_prgname() ? g_get_prgname() : ""},
                {"uri", w->view && webkit_web_view_get_uri(w->view) ? webkit_web_view_get_uri(w->view) : ""}};
  return Json{{"ok", state}};
}

void on_eval_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Driver* driver = pending->driver;
  GErrorPtr error;
  const GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, out(error)));
  if (pending->generation != driver->generation) return;  // already answered
  if (!value) return done(*driver, Json{{"error", error_text(error, "evaluation failed")}});
  Json answer;
  if (jsc_value_is_undefined(value.get())) {
    answer = Json{{"ok", nullptr}};
  } else {
    const GCharPtr text(jsc_value_to_json(value.get(), 0));
    Json parsed = text ? Json::parse(text.get(), nullptr, false) : Json();
    answer = Json{{"ok", parsed.is_discarded() ? Json() : parsed}};
  }
  done(*driver, answer);
}

void on_snapshot_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Driver& driver = *pending->driver;
  const std::string path = pending->path;
  GErrorPtr error;
  CairoSurfacePtr surface(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, out(error)));
  if (pending->generation != driver.generation) return;
  if (!surface) return done(driver, Json{{"error", error_text(error, "snapshot failed")}});
  const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
  Json size = {{"width", cairo_image_surface_get_width(surface.get())},
               {"height", cairo_image_surface_get_height(surface.get())}};
  surface.reset();
  if (status != CAIRO_STATUS_SUCCESS) return done(driver, Json{{"error", cairo_status_to_string(status)}});
  done(driver, Json{{"ok", size}});
}

Json open_dialogs(const Driver& driver) {
  Json list = Json::array();
  for (const auto& dialog : driver.dialogs) {
    Json entry = dialog.description;
    entry["id"] = dialog.id;
    entry["active"] = dialog.widget && gtk_window_is_active(GTK_WINDOW(dialog.widget));
    // Where its keys go: a key sent before that widget is realized is dropped.
    GtkWidget* focus = dialog.widget ? gtk_window_get_focus(GTK_WINDOW(dialog.widget)) : nullptr;
    entry["focus"] = focus ? Json{{"entry", GTK_IS_ENTRY(focus) == TRUE},
                                  {"realized", gtk_widget_get_realized(focus) == TRUE},
                                  {"text", GTK_IS_ENTRY(focus) ? gtk_entry_get_text(GTK_ENTRY(focus)) : ""}}
                           : Json();
    // A chooser's accept button follows its selection a moment late; Return does nothing while it is off.
    GtkWidget* accept = GTK_IS_DIALOG(dialog.widget)
                            ? gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog.widget), GTK_RESPONSE_ACCEPT)
                            : nullptr;
    entry["accept_enabled"] = accept ? Json(gtk_widget_is_sensitive(accept) == TRUE) : Json();
    list.push_back(std::move(entry));
  }
  return list;
}

Json answer_dialog(const Driver& driver, const Json& request) {
  const auto id = request["answer_dialog"].get<std::uint64_t>();
  for (const auto& dialog : driver.dialogs)
    if (dialog.id == id) {
      auto answer = dialog.answer;  // answering removes the dialog from the list
      answer(request.value("with", Json()));
      return Json{{"ok", nullptr}};
    }
  return Json{{"error", "no open dialog " + std::to_string(id)}};
}

void on_clipboard_text(GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  if (pending->generation != pending->driver->generation) return;
  done(*pending->driver, Json{{"ok", text ? Json(text) : Json()}});
}

void next(Driver& driver) {
  if (driver.busy || !driver.page || driver.waiting.empty()) return;
  Json request = std::move(driver.waiting.front());
  driver.waiting.pop_front();
  driver.busy = true;
  driver.current_id = request.value("id", Json());
  if (request.contains("eval") && request["eval"].is_string()) {
    const std::string body = request["eval"].get<std::string>();
    webkit_web_view_call_async_javascript_function(driver.page->view, body.c_str(), static_cast<gssize>(body.size()),
                                                   nullptr, nullptr, nullptr, nullptr, on_eval_done,
                                                   new Pending{&driver, driver.generation, {}});
  } else if (request.contains("snapshot") && request["snapshot"].is_string()) {
    auto* data = new Pending{&driver, driver.generation, request["snapshot"].get<std::string>()};
    webkit_web_view_get_snapshot(driver.page->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 nullptr, on_snapshot_done, data);
  } else if (request.contains("window") && request["window"].is_string()) {
    done(driver, window_state(*driver.app, request["window"].get<std::string>()));
  } else if (request.contains("resize") && request["resize"].is_string()) {
    WebWindow* w = driver.app->window_by_label(request["resize"].get<std::string>());
    if (!w || !w->window) return done(driver, Json{{"error", "no such window"}});
    gtk_window_resize(GTK_WINDOW(w->window), request.value("width", 1), request.value("height", 1));
    done(driver, Json{{"ok", nullptr}});
  } else if (request.contains("emit") && request["emit"].is_string()) {
    DesktopApp* owner = driver.app->owner;
    Json payloads = request.contains("payloads") && request["payloads"].is_array()
                        ? request["payloads"]
                        : Json::array({request.value("payload", Json())});
    std::thread([owner, event = request["emit"].get<std::string>(), payloads = std::move(payloads)] {
      for (const Json& payload : payloads) owner->emit(event, payload);
    }).join();
    done(driver, Json{{"ok", nullptr}});
  } else if (request.contains("console_errors")) {
    webkit_web_view_call_async_javascript_function(driver.page->view, "return window.__PELMORA_TEST_ERRORS__ ?? [];",
                                                   -1, nullptr, nullptr, nullptr, nullptr, on_eval_done,
                                                   new Pending{&driver, driver.generation, {}});
  } else if (request.contains("dialogs")) {
    done(driver, Json{{"ok", open_dialogs(driver)}});
  } else if (request.contains("answer_dialog") && request["answer_dialog"].is_number_unsigned()) {
    done(driver, answer_dialog(driver, request));
  } else if (request.contains("clipboard")) {
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_request_text(clipboard, on_clipboard_text, new Pending{&driver, driver.generation, {}});
  } else {
    done(driver, Json{{"error", "unknown request"}});
  }
}

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* driver = static_cast<Driver*>(data);
  gchar* read = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &read, &length, nullptr, nullptr);
  const GCharPtr line(read);
  if (status == G_IO_STATUS_NORMAL && line) {
    Json request = Json::parse(line.get(), nullptr, false);
    if (request.is_discarded()) {
      write_line(Json{{"error", "request is not JSON"}});
    } else {
      driver->waiting.push_back(std::move(request));
      next(*driver);
    }
    return G_SOURCE_CONTINUE;
  }
  return status == G_IO_STATUS_AGAIN ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void attach(Driver& driver, WebWindow& window) {
  if (driver.page) return;
  driver.page = &window;
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_page_load_changed), &driver);
  next(driver);
}

class TestDriver final : public AppDriver {
 public:
  void start(DesktopApp::Impl& app) override {
    driver_.app = &app;
    // Before the pages' first documents commit, so their errors are seen from the start.
    for (auto& window : app.windows) {
      const UserScriptPtr script(webkit_user_script_new(kConsoleErrorsScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
      webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(window->view), script.get());
    }
    for (auto& window : app.windows)
      if (window->loaded) attach(driver_, *window);
    const GIOChannelPtr channel(g_io_channel_unix_new(0));
    // Only a line feed ends a request: GLib would also split at U+2029 by default.
    g_io_channel_set_line_term(channel.get(), "\n", 1);
    g_io_add_watch(channel.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_stdin, &driver_);
  }

  void page_loaded(WebWindow& window) override { attach(driver_, window); }

  void dialog_opened(GtkWidget* widget, Json description, std::function<void(const Json&)> answer) override {
    driver_.dialogs.push_back(OpenDialog{driver_.next_dialog_id++, std::move(description), std::move(answer), widget});
  }

  void dialog_closed(GtkWidget* widget) override {
    std::erase_if(driver_.dialogs, [widget](const OpenDialog& d) { return d.widget == widget; });
  }

 private:
  Driver driver_;  // the app keeps the driver for the rest of the process
};

}  // namespace

bool test_driver_asked() {
  const char* flag = std::getenv(kTestDriverVariable);
  return flag && std::strcmp(flag, "1") == 0;
}

std::shared_ptr<platform::AppDriver> make_test_driver() { return std::make_shared<TestDriver>(); }

}  // namespace pelmora::driven
