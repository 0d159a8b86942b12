#include "platform/ipc_protocol.hpp"

#include "platform/app_origin.hpp"
#include "utils/json_parse.hpp"

namespace pelmora::platform {
namespace {

std::string_view query_of(std::string_view uri) {
  auto start = uri.find('?');
  if (start == std::string_view::npos) return {};
  std::string_view rest = uri.substr(start + 1);
  return rest.substr(0, rest.find('#'));
}

}  // namespace

Result<IpcMessage> read_ipc_request(IpcRequestView request, const AppOrigins& origins) {
  // The engine writes the Origin header itself, so a page cannot forge it; the
  // web view's own address catches a main frame that navigated elsewhere.
  if (!request.origin || !origins.contains(*request.origin))
    return err("IPC call refused: origin " + std::string(request.origin.value_or("(none)")) + " is not the app");
  if (!origins.owns(request.page_uri))
    return err("IPC call refused: the window does not show the app (" + std::string(request.page_uri) + ")");
  if (request.method != "POST") return err("IPC call refused: method " + std::string(request.method));

  auto path = path_in_origin(request.uri, kIpcOrigin);
  if (!path || path->size() < 2) return err(std::string("IPC call refused: no command named"));

  IpcMessage message;
  message.command = path->substr(1);
  if (query_of(request.uri) == "payload=bytes") {
    message.raw_bytes = true;
    message.bytes.assign(request.body.begin(), request.body.end());
    return message;
  }
  if (request.body.empty()) return message;
  auto args = parse_json(request.body);
  if (!args) return err("IPC call refused: invalid JSON arguments: " + args.error());
  message.args = std::move(args).value();
  return message;
}

IpcHttpReply encode_ipc_reply(bool ok, const Json& value) { return {ok ? 200 : 400, dump_json(value)}; }

}  // namespace pelmora::platform
