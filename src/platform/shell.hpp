#pragma once
// What the running desktop offers the code above it: windows by label, the tray
// icon, questions to the user and leaving the process. The desktop run implements it over its window;
// runs without a window answer with nothing to show.
#include <string>

#include "platform/question.hpp"
#include "platform/tray_options.hpp"
#include "utils/result.hpp"

namespace pelmora::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Ends the event loop; the process then exits with `code`.
  virtual void request_exit(int code) = 0;
  // Ends the process at once with `code`; nothing is closed or flushed first.
  virtual void exit_now(int code) = 0;

  // Window requests by label; a label no window has is ignored, as is every failure.
  virtual void show_window(const std::string& label) = 0;  // visible, focused, restored
  virtual void hide_window(const std::string& label) = 0;
  // A modal question over the window `label`; `answered` runs once, on the main loop.
  virtual void ask(const std::string& label, const Question& question, QuestionAnswered answered) = 0;

  // The tray icon; its image is the application's default window icon. The error is the platform's text.
  virtual Result<void> create_tray(const TrayOptions& tray) = 0;
  // Ignored when no tray has this id.
  virtual void set_tray_tooltip(const std::string& tray_id, const std::string& text) = 0;
};

}  // namespace pelmora::platform
