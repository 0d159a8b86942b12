#pragma once
// One IPC call as the shell hands it to the dispatcher.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "utils/json.hpp"
#include "utils/result.hpp"

namespace pelmora::ipc {

class AppHandle;

// A handler's answer: the JSON value, or the error text the call is rejected with.
using Answer = Result<Json, std::string>;

struct Payload {
  Json object = Json::object();
  bool raw_bytes = false;  // the byte-array call form; no command accepts it
  std::vector<unsigned char> bytes;
};

// Answers exactly once.
using Responder = std::function<void(Answer)>;

struct Invocation {
  std::string command;
  Payload payload;
  Responder respond;
  // The application the call came from (window, tray, exit); never null in a running app.
  std::shared_ptr<AppHandle> app;
};

}  // namespace pelmora::ipc
