#pragma once
// The page's calls as they reach the back end: one POST to the IPC scheme per
// call, the command in the path, the arguments as the JSON body. Only pages of
// the app's own origin may call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_origin.hpp"
#include "utils/json.hpp"
#include "utils/result.hpp"

namespace pelmora::platform {

struct IpcMessage {
  std::string command;
  Json args = Json::object();
  bool raw_bytes = false;  // the page sent an ArrayBuffer or typed array
  std::vector<std::uint8_t> bytes;
};

struct IpcRequestView {
  std::string_view uri;  // pelmora-ipc://localhost/<command>[?payload=bytes]
  std::string_view method;
  std::optional<std::string_view> origin;  // the Origin header the engine set
  std::string_view page_uri;               // what the calling web view shows now
  std::string body;
};

// Reads one call; the error is the refusal text for a call that must not reach a command.
Result<IpcMessage> read_ipc_request(IpcRequestView request, const AppOrigins& origins = AppOrigins());

struct IpcHttpReply {
  int status = 200;  // 200: the call resolves with `body`; 400: it rejects with it
  std::string body;  // JSON text
};

IpcHttpReply encode_ipc_reply(bool ok, const Json& value);

}  // namespace pelmora::platform
