#pragma once
// One call of a command and its answer, as it travels from the web view (or
// `--invoke`, or a test) to the handler: the platform fills the record, the
// dispatcher or a plug-in consumes it and answers once through `respond`.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json/json.hpp"
#include "utils/result.hpp"

namespace pelmora::calls {

// The call's result, or the text it is rejected with.
using Answer = Result<Json, std::string>;

// Answers the call; only the first answer counts.
using Respond = std::function<void(Answer)>;

struct CommandCall {
  std::string command{};  // as sent: the table matches it byte for byte
  Json args = Json::object();
  // The page sent an ArrayBuffer or typed array: the body as it came, and no
  // arguments. No command accepts this form.
  std::optional<std::string> bytes{};
  std::string window_label{};  // the calling window; empty when no page made the call
  Respond respond{};
};

// The rejection of a name no layer answers, "plugin:<group>|<command>" ones included.
std::string command_not_found_text(std::string_view command);

}  // namespace pelmora::calls
