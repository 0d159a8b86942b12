#pragma once
// A question with two buttons (or one), asked in a modal dialog over a window.
#include <functional>
#include <string>

namespace pelmora::platform {

struct Question {
  std::string dialog = "ask";  // how the test mode lists it: "ask", "confirm", "message", "overwrite"
  std::string kind = "info";   // "info", "warning", "error"
  std::string title;
  std::string message;
  std::string no_label;  // empty: no such button
  std::string yes_label;
};

// Called once, on the main loop: true for the yes button; closing the dialog counts as no.
using QuestionAnswered = std::function<void(bool yes)>;

}  // namespace pelmora::platform
