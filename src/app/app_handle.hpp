#pragma once
// What command handlers, the set-up hook and the tray may ask of the running
// application. The desktop shell implements it over its window and tray; runs
// without a window use HeadlessApp.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "utils/json.hpp"
#include "utils/result.hpp"

namespace pelmora::app {

struct MenuEntry {
  std::string id;
  std::string text;
  bool separator = false;
};

// A tray icon; its image is the application's default window icon.
struct TrayDefinition {
  std::string id;
  std::string tooltip;
  std::vector<MenuEntry> menu;
};

class AppHandle;
using MenuEventListener = std::function<void(AppHandle&, const std::string& item_id)>;

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Ends the event loop; the process then exits with `code`.
  virtual void request_exit(int code) = 0;
  // Ends the process at once with `code`; nothing is closed or flushed first.
  virtual void exit_now(int code) = 0;

  // Window requests by label; a label no window has is ignored, as is every failure.
  virtual void show_window(const std::string& label) = 0;  // visible, focused, restored
  virtual void hide_window(const std::string& label) = 0;

  // An app event to every page; failures are ignored.
  virtual void emit(const std::string& event, const Json& payload) = 0;

  // Tray: the error is the platform's text.
  virtual Result<void> create_tray(const TrayDefinition& tray) = 0;
  // Ignored when no tray has this id.
  virtual void set_tray_tooltip(const std::string& tray_id, const std::string& text) = 0;
  // Every menu event of the application (the tray menu's items) goes to the listener.
  virtual void on_menu_event(MenuEventListener listener) = 0;
};

// For runs without a window (`--invoke`, tests): remembers the exit request,
// sends events to the process-wide event sink, and has no window and no tray.
class HeadlessApp : public AppHandle {
 public:
  void request_exit(int code) override { exit_code_ = code; }
  void exit_now(int code) override { exit_code_ = code; }
  void show_window(const std::string&) override {}
  void hide_window(const std::string&) override {}
  void emit(const std::string& event, const Json& payload) override;
  Result<void> create_tray(const TrayDefinition&) override { return err(std::string("no tray without a window")); }
  void set_tray_tooltip(const std::string&, const std::string&) override {}
  void on_menu_event(MenuEventListener) override {}

  std::optional<int> exit_code() const { return exit_code_; }

 private:
  std::optional<int> exit_code_;
};

}  // namespace pelmora::app
