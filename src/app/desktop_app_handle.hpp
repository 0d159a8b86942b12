/*
 * Two adapters share ownership of one platform app: a handle through which set-up code and
 * commands make requests, and a sink that carries back-end events to the pages. Both keep the app
 * alive for as long as they exist, so it must be built before either of them.
 */
#pragma once
// The application handle of the desktop run, over the platform layer's app.
#include <memory>

#include "ipc/app_handle.hpp"
#include "ipc/events.hpp"

namespace pelmora::platform {
class DesktopApp;
}

namespace pelmora::app {

// Must be owned by a std::shared_ptr: the listener methods call weak_from_this, which yields an
// empty pointer otherwise, and the menu listener would then never be called.
class DesktopAppHandle : public ipc::AppHandle, public std::enable_shared_from_this<DesktopAppHandle> {
 public:
  // The pointer must not be null; the methods dereference it without a check.
  explicit DesktopAppHandle(std::shared_ptr<platform::DesktopApp> app) : app_(std::move(app)) {}

  void request_exit(int code) override;
  void exit_now(int code) override;
  void show_window(const std::string& label) override;
  void hide_window(const std::string& label) override;
  void ask(const std::string& label, const platform::Question& question, platform::QuestionAnswered answered) override;
  void emit(const std::string& event, const Json& payload) override;
  Result<void> create_tray(const platform::TrayOptions& tray) override;
  void set_tray_tooltip(const std::string& tray_id, const std::string& text) override;
  void on_menu_event(ipc::MenuEventListener listener) override;
  void on_close_requested(ipc::CloseRequestListener listener) override;

  // The reference does not extend the app's life; keep the handle while using it.
  platform::DesktopApp& desktop() { return *app_; }

 private:
  std::shared_ptr<platform::DesktopApp> app_;
};

// Back-end events from any thread go to every page of the window.
class WindowEventSink : public ipc::EventSink {
 public:
  explicit WindowEventSink(std::shared_ptr<platform::DesktopApp> app) : app_(std::move(app)) {}
  void emit(std::string_view name, const Json& payload) override;

 private:
  std::shared_ptr<platform::DesktopApp> app_;
};

}  // namespace pelmora::app
