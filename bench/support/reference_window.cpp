/*
 * Shows one fixed page in a WebKit view and tells a parent process when it has painted. Callbacks
 * on the GTK main loop carry the work: the finished load starts the script, the script's answer
 * prints one line, and activity on standard input ends the loop.
 */
#include "support/reference_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace pelmora::bench {
namespace {

// Two frames, then when the document began (ms since the epoch), when it was read and when it painted.
constexpr const char* kTwoFrames =
    "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
    "return JSON.stringify([performance.timeOrigin,"
    " performance.timing.domContentLoadedEventEnd - performance.timeOrigin, performance.now()]);";

void on_painted(GObject* view, GAsyncResult* result, gpointer) {
  // Stays as it is when the script fails, so the start-up benchmark, which parses the text after
  // "painted ", still gets three numbers.
  std::string times = "[0,0,0]";
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    if (jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      times = text;
      g_free(text);
    }
    g_object_unref(value);
  }
  if (error) {
    std::fprintf(stderr, "%s\n", error->message);
    g_error_free(error);
  }
  std::printf("painted %s\n", times.c_str());
  // A piped stdout is block-buffered: unflushed, the line would stay here while the parent waits
  // for it before closing our stdin.
  std::fflush(stdout);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // The signal also fires for earlier load stages.
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr, on_painted,
                                                 nullptr);
}

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int run_reference_window() {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><meta charset=utf-8><p>Hello</p>", nullptr);
  gtk_widget_show_all(window);
  GIOChannel* in = g_io_channel_unix_new(0);
  // G_IO_HUP catches the parent closing its end of the pipe without writing.
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_stdin, nullptr);
  // The watch holds its own reference to the channel.
  g_io_channel_unref(in);
  gtk_main();
  return 0;
}

}  // namespace pelmora::bench
