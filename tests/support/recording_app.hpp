#pragma once
// An application handle that records what was asked of it, in order.
#include <string>
#include <vector>

#include "ipc/app_handle.hpp"

namespace pelmora::testing {

class RecordingApp : public ipc::AppHandle {
 public:
  // Each request as one line: "show main", "emit navigate \"/tasks\"", "exit_now 0", ...
  std::vector<std::string> actions;
  std::vector<platform::TrayOptions> trays;
  std::vector<ipc::MenuEventListener> listeners;
  bool tray_fails = false;

  void request_exit(int code) override { actions.push_back("request_exit " + std::to_string(code)); }
  void exit_now(int code) override { actions.push_back("exit_now " + std::to_string(code)); }
  void show_window(const std::string& label) override { actions.push_back("show " + label); }
  void hide_window(const std::string& label) override { actions.push_back("hide " + label); }
  void emit(const std::string& event, const Json& payload) override {
    actions.push_back("emit " + event + " " + dump_json(payload));
  }
  Result<void> create_tray(const platform::TrayOptions& tray) override {
    actions.push_back("create_tray " + tray.id);
    if (tray_fails) return err(std::string("no tray host"));
    trays.push_back(tray);
    return {};
  }
  void set_tray_tooltip(const std::string& id, const std::string& text) override {
    actions.push_back("tooltip " + id + " " + text);
  }
  void on_menu_event(ipc::MenuEventListener listener) override {
    actions.push_back("menu_listener");
    listeners.push_back(std::move(listener));
  }
};

}  // namespace pelmora::testing
