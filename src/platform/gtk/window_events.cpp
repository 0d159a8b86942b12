// The window's own events: the pointer that a move the page asks for follows, and
// the resized event. GTK reports a new size (configure) and a new maximised state
// (window state) apart and in either order, so each change sends the event with
// the size known at that moment; the page then asks again whether it is maximised.
#include <cstdlib>

#include "platform/gtk/app_state.hpp"
#include "platform/host_events.hpp"

namespace pelmora::platform {
namespace {

struct Watch {
  DesktopApp::Impl* app;
  WebWindow* window;
};

void send_resized(Watch& w) {
  const int scale = w.window->window ? gtk_widget_get_scale_factor(w.window->window) : 1;
  w.app->emit_to(*w.window, kWindowResizedEvent,
                 Json{{"width", w.window->width * scale}, {"height", w.window->height * scale}});
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  const bool first = w->window->width < 0;
  if (event->width == w->window->width && event->height == w->window->height) return FALSE;
  w->window->width = event->width;
  w->window->height = event->height;
  if (!first) send_resized(*w);  // the size the window opened with is no change
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  if (!(event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)) return FALSE;
  const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (maximized == w->window->maximized) return FALSE;
  w->window->maximized = maximized;
  if (w->window->width >= 0) send_resized(*w);
  return FALSE;
}

bool past_threshold(const WebWindow& window, int x, int y) {
  int threshold = 8;
  g_object_get(gtk_settings_get_default(), "gtk-dnd-drag-threshold", &threshold, nullptr);
  return std::abs(x - window.pointer.press_x) >= threshold || std::abs(y - window.pointer.press_y) >= threshold;
}

// Hands the held button to the window manager; it moves the window from the press on.
void begin_move(WebWindow& window, guint32 time) {
  window.pointer.move_requested = false;
  if (!window.window) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window.window), static_cast<gint>(window.pointer.button),
                             window.pointer.press_x, window.pointer.press_y, time);
}

// The page gets every pointer event as well: these only watch.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& pointer = static_cast<Watch*>(data)->window->pointer;
  pointer = {event->button, static_cast<int>(event->x_root), static_cast<int>(event->y_root), true, false};
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
  auto& pointer = static_cast<Watch*>(data)->window->pointer;
  pointer.held = false;
  pointer.move_requested = false;
  return FALSE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  WebWindow& window = *static_cast<Watch*>(data)->window;
  if (window.pointer.move_requested && window.pointer.held &&
      past_threshold(window, static_cast<int>(event->x_root), static_cast<int>(event->y_root)))
    begin_move(window, event->time);
  return FALSE;
}

}  // namespace

void request_move(WebWindow& window) {
  if (!window.pointer.held) return;  // the button is up again: nothing to move with
  window.pointer.move_requested = true;
  // The pointer may have travelled while the page's request was on its way.
  GdkSeat* seat = window.window ? gdk_display_get_default_seat(gtk_widget_get_display(window.window)) : nullptr;
  int x = 0, y = 0;
  if (GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr) {
    gdk_device_get_position(device, nullptr, &x, &y);
    if (past_threshold(window, x, y)) begin_move(window, gtk_get_current_event_time());
  }
}

void watch_window(DesktopApp::Impl& app, WebWindow& window) {
  auto* watch = new Watch{&app, &window};  // lives as long as the process
  g_signal_connect(window.window, "configure-event", G_CALLBACK(on_configure), watch);
  g_signal_connect(window.window, "window-state-event", G_CALLBACK(on_window_state), watch);
  g_signal_connect(window.view, "button-press-event", G_CALLBACK(on_button_press), watch);
  g_signal_connect(window.view, "button-release-event", G_CALLBACK(on_button_release), watch);
  g_signal_connect(window.view, "motion-notify-event", G_CALLBACK(on_motion), watch);
}

}  // namespace pelmora::platform
