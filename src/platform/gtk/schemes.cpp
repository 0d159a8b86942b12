// The page's two schemes. "pelmora" serves the embedded files; "pelmora-ipc"
// takes the page's calls, checks where they come from and routes them.
#include <atomic>

#include "platform/app_origin.hpp"
#include "platform/asset_server.hpp"
#include "platform/gtk/app_state.hpp"
#include "platform/ipc_protocol.hpp"

namespace pelmora::platform {
namespace {

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, GBytes* body,
            bool cross_origin) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // fetch() only sees a Content-Type that is also a header.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (cross_origin) soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<DesktopApp::Impl*>(data);
  auto path = path_in_origin(webkit_uri_scheme_request_get_uri(request), kAppOrigin);
  const Asset* asset = path ? resolve_asset(app->manifest.assets, *path) : nullptr;
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* body = g_bytes_new_static(asset->bytes.data(), asset->bytes.size());
  finish(request, 200, content_type_for(asset->path), body, false);
  g_bytes_unref(body);
}

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  char buffer[16384];
  gssize n;
  while ((n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0)
    body.append(buffer, static_cast<std::size_t>(n));
  g_object_unref(stream);
  return body;
}

void send_reply(WebKitURISchemeRequest* request, const IpcHttpReply& reply) {
  GBytes* body = g_bytes_new(reply.body.data(), reply.body.size());
  finish(request, reply.status, "application/json", body, true);
  g_bytes_unref(body);
}

// Holds the engine's request until the call is answered, from whatever thread.
class PendingCall {
 public:
  PendingCall(DesktopApp* app, WebKitURISchemeRequest* request)
      : app_(app), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~PendingCall() {
    // A handler that dropped its call without answering still settles the page's promise.
    answer(IpcReply{false, Json("the command ended without an answer")});
  }
  void answer(IpcReply reply) {
    if (answered_.exchange(true)) return;
    IpcHttpReply http = encode_ipc_reply(reply.ok, reply.value);
    WebKitURISchemeRequest* request = request_;
    app_->run_on_main([request, http = std::move(http)] {
      send_reply(request, http);
      g_object_unref(request);
    });
  }

 private:
  DesktopApp* app_;
  WebKitURISchemeRequest* request_;
  std::atomic<bool> answered_{false};
};

void route(DesktopApp::Impl& app, WebWindow& window, IpcRequest request) {
  const std::string name = request.command;
  if (name.rfind("plugin:", 0) != 0) {
    Reply reply = request.reply;
    if (!app.invoke_handler || !app.invoke_handler(request))
      reply(IpcReply{false, Json("Command " + name + " not found")});
    return;
  }
  // "plugin:<group>|<command>"
  const auto bar = name.find('|');
  if (bar == std::string::npos) {
    request.reply(IpcReply{false, Json("Command " + name + " not found")});
    return;
  }
  const std::string group = name.substr(7, bar - 7);
  const std::string command = name.substr(bar + 1);
  if (!app.manifest.permissions.allows(window.config.label, name)) {
    request.reply(IpcReply{false, Json(name + " not allowed on window " + window.config.label)});
    return;
  }
  if (group == "event") return handle_event_call(window, command, std::move(request));
  if (group == "window") return handle_window_call(app, window, command, std::move(request));
  if (Plugin* plugin = app.plugin_by_name(group)) return plugin->handle(*app.owner, command, std::move(request));
  request.reply(IpcReply{false, Json("plugin " + group + " not found")});
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<DesktopApp::Impl*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  WebWindow* window = app->window_by_view(view);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;

  IpcRequestView seen{webkit_uri_scheme_request_get_uri(request), method ? method : "",
                      origin ? std::optional<std::string_view>(origin) : std::nullopt, page ? page : "",
                      read_body(request)};
  auto message = read_ipc_request(std::move(seen));
  if (!window && message) message = err(std::string("IPC call refused: unknown window"));
  if (!message) {
    send_reply(request, encode_ipc_reply(false, Json(message.error())));
    return;
  }
  auto pending = std::make_shared<PendingCall>(app->owner, request);
  IpcRequest call;
  call.command = std::move(message->command);
  call.args = std::move(message->args);
  call.raw_bytes = message->raw_bytes;
  call.bytes = std::move(message->bytes);
  call.window_label = window->config.label;
  call.reply = [pending](IpcReply reply) { pending->answer(std::move(reply)); };
  route(*app, *window, std::move(call));
}

}  // namespace

void register_schemes(DesktopApp::Impl& app) {
  webkit_web_context_register_uri_scheme(app.context, std::string(kAppScheme).c_str(), on_app_request, &app, nullptr);
  webkit_web_context_register_uri_scheme(app.context, std::string(kIpcScheme).c_str(), on_ipc_request, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app.context);
  for (std::string_view scheme : {kAppScheme, kIpcScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(scheme).c_str());
  }
}

}  // namespace pelmora::platform
