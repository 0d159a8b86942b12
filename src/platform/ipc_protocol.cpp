/*
 * Turns a page's request into a command call, and the command's answer into a status with JSON
 * text. Checks run from caller to content, and the first that fails returns its refusal, so no
 * call is produced.
 */
#include "platform/ipc_protocol.hpp"

#include "platform/app_origin.hpp"
#include "utils/json/json_parse.hpp"

namespace pelmora::platform {
namespace {

// For "x?payload=bytes#top" this gives "payload=bytes"; without a "#" the rest is taken whole. The
// result points into the caller's string.
std::string_view query_of(std::string_view uri) {
  auto start = uri.find('?');
  if (start == std::string_view::npos) return {};
  std::string_view rest = uri.substr(start + 1);
  return rest.substr(0, rest.find('#'));
}

}  // namespace

Result<calls::CommandCall> read_ipc_request(IpcHttpRequest request, const AppOrigins& origins) {
  // The engine writes the Origin header itself, so a page cannot forge it; the
  // web view's own address catches a main frame that navigated elsewhere.
  if (!request.origin || !origins.contains(*request.origin))
    return err("IPC call refused: origin " + request.origin.value_or("(none)") + " is not the app");
  if (!origins.owns(request.page_uri))
    return err("IPC call refused: the window does not show the app (" + request.page_uri + ")");
  if (request.method != "POST") return err("IPC call refused: method " + request.method);

  // The path keeps its leading slash: "/" alone has size 1 and names no command.
  auto path = path_in_origin(request.uri, kIpcOrigin);
  if (!path || path->size() < 2) return err(std::string("IPC call refused: no command named"));

  calls::CommandCall call{.command = path->substr(1), .window_label = std::move(request.window_label)};
  // Only this exact query passes the body on raw; otherwise a non-empty body must parse as JSON.
  if (query_of(request.uri) == "payload=bytes") {
    call.bytes = std::move(request.body);
  } else if (!request.body.empty()) {
    auto args = parse_json(request.body);
    if (!args) return err("IPC call refused: invalid JSON arguments: " + args.error());
    call.args = std::move(args).value();
  }
  // Tested on the call because the label was moved out of the request.
  if (call.window_label.empty()) return err(std::string(kUnknownWindowRefusal));
  return call;
}

IpcHttpReply encode_ipc_reply(const calls::Answer& answer) {
  if (answer) return {200, dump_json(*answer)};
  return {400, dump_json(Json(answer.error()))};
}

}  // namespace pelmora::platform
