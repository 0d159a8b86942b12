#pragma once
// What command handlers, the set-up hook and the tray may ask of the running
// application: the desktop shell, page events and menu events. The desktop run
// implements it over its window and tray; runs without a window use HeadlessApp.
#include <functional>
#include <optional>
#include <string>

#include "platform/shell.hpp"
#include "utils/json/json.hpp"
#include "utils/result.hpp"

namespace pelmora::ipc {

class AppHandle;
using MenuEventListener = std::function<void(AppHandle&, const std::string& item_id)>;
// Asked before a window closes; true lets it close, false keeps it open.
using CloseRequestListener = std::function<bool(AppHandle&, const std::string& label)>;

class AppHandle : public platform::Shell {
 public:
  // An app event to every page; failures are ignored.
  virtual void emit(const std::string& event, const Json& payload) = 0;
  // Every menu event of the application (the tray menu's items) goes to the listener.
  virtual void on_menu_event(MenuEventListener listener) = 0;
  // Every request to close a window goes to the listener first (one listener).
  virtual void on_close_requested(CloseRequestListener listener) = 0;
};

// For runs without a window (`--invoke`, tests): remembers the exit request,
// sends events to the process-wide event sink, and has no window and no tray;
// with nobody to ask, a question is answered no.
class HeadlessApp : public AppHandle {
 public:
  void request_exit(int code) override { exit_code_ = code; }
  void exit_now(int code) override { exit_code_ = code; }
  void show_window(const std::string&) override {}
  void hide_window(const std::string&) override {}
  void ask(const std::string&, const platform::Question&, platform::QuestionAnswered answered) override {
    answered(false);
  }
  void emit(const std::string& event, const Json& payload) override;
  Result<void> create_tray(const platform::TrayOptions&) override {
    return err(std::string("no tray without a window"));
  }
  void set_tray_tooltip(const std::string&, const std::string&) override {}
  void on_menu_event(MenuEventListener) override {}
  void on_close_requested(CloseRequestListener) override {}

  std::optional<int> exit_code() const { return exit_code_; }

 private:
  std::optional<int> exit_code_;
};

}  // namespace pelmora::ipc
