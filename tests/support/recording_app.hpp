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
  std::vector<ipc::CloseRequestListener> close_listeners;
  // The questions asked and not yet answered, oldest first.
  std::vector<platform::QuestionAnswered> open_questions;
  bool tray_fails = false;

  void request_exit(int code) override { actions.push_back("request_exit " + std::to_string(code)); }
  void exit_now(int code) override { actions.push_back("exit_now " + std::to_string(code)); }
  void show_window(const std::string& label) override { actions.push_back("show " + label); }
  void hide_window(const std::string& label) override { actions.push_back("hide " + label); }
  // "ask main 标题: 问题 [否|是]"
  void ask(const std::string& label, const platform::Question& q, platform::QuestionAnswered answered) override {
    actions.push_back("ask " + label + " " + q.title + ": " + q.message + " [" + q.no_label + "|" + q.yes_label + "]");
    open_questions.push_back(std::move(answered));
  }
  // Answers the oldest open question.
  void answer(bool yes) {
    auto answered = std::move(open_questions.front());
    open_questions.erase(open_questions.begin());
    answered(yes);
  }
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
  void on_close_requested(ipc::CloseRequestListener listener) override {
    actions.push_back("close_listener");
    close_listeners.push_back(std::move(listener));
  }
};

}  // namespace pelmora::testing
