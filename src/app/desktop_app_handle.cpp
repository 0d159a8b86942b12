/*
 * Forwards the application handle's requests to the platform's app and turns platform callbacks
 * back into calls on this handle. Listeners pass through a small adapter that holds the handle
 * weakly and locks it for each call. The event sink takes the same road to the pages through the
 * shared app.
 */
#include "app/desktop_app_handle.hpp"

#include "platform/desktop_app.hpp"

namespace pelmora::app {

void DesktopAppHandle::request_exit(int code) { app_->request_exit(code); }
// A static call: it ends the process without going through app_.
void DesktopAppHandle::exit_now(int code) { platform::DesktopApp::exit_now(code); }
void DesktopAppHandle::show_window(const std::string& label) { app_->show_window(label); }
void DesktopAppHandle::hide_window(const std::string& label) { app_->hide_window(label); }
void DesktopAppHandle::ask(const std::string& label, const platform::Question& question,
                           platform::QuestionAnswered answered) {
  app_->ask(label, question, std::move(answered));
}
void DesktopAppHandle::emit(const std::string& event, const Json& payload) { app_->emit(event, payload); }

Result<void> DesktopAppHandle::create_tray(const platform::TrayOptions& tray) {
  platform::TrayOptions options = tray;
  // Only a missing icon is filled in, on a copy because the caller's options are const; an icon
  // already set is kept.
  if (!options.icon) options.icon = app_->manifest().default_icon;
  return app_->create_tray(options);
}

void DesktopAppHandle::set_tray_tooltip(const std::string& tray_id, const std::string& text) {
  app_->set_tray_tooltip(tray_id, text);
}

void DesktopAppHandle::on_menu_event(ipc::MenuEventListener listener) {
  // The listener gets this handle, not the platform's app.
  std::weak_ptr<DesktopAppHandle> self = weak_from_this();
  // The handle owns the app, so a strong pointer in a listener the app stores would keep both
  // alive for ever. With the handle gone, the menu event is dropped.
  app_->on_menu_event([self, listener = std::move(listener)](platform::DesktopApp&, const std::string& id) {
    if (auto handle = self.lock()) listener(*handle, id);
  });
}

void DesktopAppHandle::on_close_requested(ipc::CloseRequestListener listener) {
  std::weak_ptr<DesktopAppHandle> self = weak_from_this();
  app_->on_close_requested([self, listener = std::move(listener)](platform::DesktopApp&, const std::string& label) {
    auto handle = self.lock();
    // Without a handle the listener cannot be called, and the close request is answered with true.
    return handle ? listener(*handle, label) : true;
  });
}

void WindowEventSink::emit(std::string_view name, const Json& payload) { app_->emit(std::string(name), payload); }

}  // namespace pelmora::app
