// The page's two schemes. "pelmora" serves the embedded files; "pelmora-ipc"
// takes the page's calls, checks where they come from and routes them. A call's
// body is parsed and decoded off the window's thread, so no request can block it.
#include <atomic>

#include "calls/command_call.hpp"
#include "platform/app_origin.hpp"
#include "platform/asset_server.hpp"
#include "platform/gtk/app_state.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/ipc_protocol.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/system/runtime.hpp"

namespace pelmora::platform {
namespace {

// `allow_origin`: the calling page's origin, for the answers to its calls.
void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, GBytes* body,
            const std::string& allow_origin) {
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // fetch() only sees a Content-Type that is also a header.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (!allow_origin.empty()) soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void fail_request(WebKitURISchemeRequest* request, const std::string& text) {
  const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// The page's files: decoded from the embedded table for each request, no policy header.
void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<DesktopApp::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto path = path_in_origin(uri, kAppOrigin);
  if (!path) return fail_request(request, std::string("not an address of the app: ") + uri);
  auto asset = serve_asset(app->manifest.assets, *path);
  if (!asset) return fail_request(request, asset.error());
  auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
  const GBytesPtr body(g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer b) { delete static_cast<std::vector<std::uint8_t>*>(b); }, bytes));
  finish(request, 200, asset->content_type, body.get(), {});
}

// Reads a call's body; one byte past the parse limit is enough to refuse it. The
// engine's stream hands a large body over slowly, so this runs off the window's
// thread; the stream is let go on it again.
std::string read_body(DesktopApp& app, GInputStream* stream) {
  std::string body;
  if (!stream) return body;
  const std::size_t limit = JsonLimits{}.max_bytes + 1;
  char buffer[65536];
  gssize n;
  while (body.size() < limit && (n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0)
    body.append(buffer, static_cast<std::size_t>(n));
  app.run_on_main([stream] { g_object_unref(stream); });
  return body;
}

// The reply's bytes without a copy: made off the window's thread, handed to it whole.
GBytes* bytes_of(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer s) { delete static_cast<std::string*>(s); }, owned);
}

// Takes the body.
void send_reply(WebKitURISchemeRequest* request, int status, GBytes* body, const std::string& origin) {
  const GBytesPtr owned(body);
  finish(request, status, "application/json", owned.get(), origin);
}

// Holds the engine's request until the call is answered, from whatever thread.
class PendingCall {
 public:
  PendingCall(DesktopApp* app, WebKitURISchemeRequest* request, std::string origin)
      : app_(app), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), origin_(std::move(origin)) {}
  ~PendingCall() {
    // A handler that dropped its call without answering still settles the page's promise.
    answer(err("the command ended without an answer"));
  }
  void answer(const calls::Answer& answer) {
    if (answered_.exchange(true)) return;
    IpcHttpReply http = encode_ipc_reply(answer);
    WebKitURISchemeRequest* request = request_;
    GBytes* body = bytes_of(std::move(http.body));
    app_->run_on_main([request, status = http.status, body, origin = origin_] {
      send_reply(request, status, body, origin);
      g_object_unref(request);
    });
  }

 private:
  DesktopApp* app_;
  WebKitURISchemeRequest* request_;
  std::string origin_;
  std::atomic<bool> answered_{false};
};

constexpr std::string_view kPluginPrefix = "plugin:";

// A plug-in call, on the main thread: "plugin:<group>|<command>".
void route(DesktopApp::Impl& app, WebWindow& window, calls::CommandCall call) {
  const auto bar = call.command.find('|');
  if (bar == std::string::npos) return call.respond(err(calls::command_not_found_text(call.command)));
  const std::string group = call.command.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
  const std::string command = call.command.substr(bar + 1);
  // Only the app's own pages reach this point: every call runs in the local context.
  if (!app.manifest.permissions.allows(call.command, window.config.label, ExecutionContext::Local))
    return call.respond(err(call.command + " not allowed on window " + window.config.label));
  if (group == "event") return handle_event_call(window, command, std::move(call));
  if (group == "window") return handle_window_call(app, window, command, std::move(call));
  if (Plugin* plugin = app.plugin_by_name(group)) return plugin->handle(*app.owner, command, std::move(call));
  // Granted, but this layer has no such command (menus, trays, paths, images ...).
  call.respond(err(calls::command_not_found_text(call.command)));
}

// Off the window's thread, in arrival order: reads the body, checks the call and
// hands an app command to the invoke handler here (its decoding happens off the
// window's thread too), and posts a plug-in call back to the main loop.
void read_call(DesktopApp::Impl& app, IpcHttpRequest request, GInputStream* body,
               const std::shared_ptr<PendingCall>& pending) {
  request.body = read_body(*app.owner, body);
  auto call = read_ipc_request(std::move(request), app.origins);
  if (!call) return pending->answer(err(std::move(call).error()));
  call->respond = [pending](calls::Answer answer) { pending->answer(answer); };
  if (call->command.rfind(kPluginPrefix, 0) != 0) {
    if (!app.invoke_handler) return call->respond(err(calls::command_not_found_text(call->command)));
    return app.invoke_handler(std::move(*call));
  }
  app.owner->run_on_main([&app, call = std::move(*call)]() mutable {
    WebWindow* window = app.window_by_label(call.window_label);
    if (!window) return call.respond(err(std::string(kUnknownWindowRefusal)));
    route(app, *window, std::move(call));
  });
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<DesktopApp::Impl*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  WebWindow* window = app->window_by_view(view);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;

  IpcHttpRequest received{webkit_uri_scheme_request_get_uri(request),
                          method ? method : "",
                          origin ? std::optional<std::string>(origin) : std::nullopt,
                          page ? page : "",
                          window ? window->config.label : std::string(),
                          {}};
  // Owned: read and let go by read_call.
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  // A refused caller learns why only when it is one of the app's own origins.
  const std::string allow_origin = origin && app->origins.contains(origin) ? origin : "";
  auto pending = std::make_shared<PendingCall>(app->owner, request, allow_origin);
  runtime::spawn_in_order([app, received = std::move(received), body, pending]() mutable {
    read_call(*app, std::move(received), body, pending);
  });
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
