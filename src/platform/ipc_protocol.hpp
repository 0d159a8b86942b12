#pragma once
// The page's calls as they reach the back end: one POST to the IPC scheme per
// call, the command in the path, the arguments as the JSON body. Only pages of
// the app's own origin may call.
#include <optional>
#include <string>
#include <string_view>

#include "calls/command_call.hpp"
#include "platform/app_origin.hpp"
#include "utils/result.hpp"

namespace pelmora::platform {

// One request to the IPC scheme, as the window's thread copied it out of the engine's.
struct IpcHttpRequest {
  std::string uri;  // pelmora-ipc://localhost/<command>[?payload=bytes]
  std::string method;
  std::optional<std::string> origin;  // the Origin header the engine set
  std::string page_uri;               // what the calling web view shows now
  std::string window_label;           // empty: no window of ours made the call
  std::string body;
};

inline constexpr std::string_view kUnknownWindowRefusal = "IPC call refused: unknown window";

// Reads one call, moving its body into the record; the error is the refusal text
// for a call that must not reach a command. The record's `respond` is left empty.
Result<calls::CommandCall> read_ipc_request(IpcHttpRequest request, const AppOrigins& origins = AppOrigins());

struct IpcHttpReply {
  int status = 200;  // 200: the call resolves with `body`; 400: it rejects with it
  std::string body;  // JSON text
};

// A result resolves the page's promise with its JSON, a rejection rejects it with its text.
IpcHttpReply encode_ipc_reply(const calls::Answer& answer);

}  // namespace pelmora::platform
