// The local link-parsing and download service (downloads, health) and the
// Olvarn server's health check.
#include <string>

#include "app/environment.hpp"
#include "core/mcp_client.hpp"
#include "utils/json.hpp"
#include "utils/text_decoding.hpp"
#include "utils/utf8.hpp"

namespace pelmora::core {
namespace {

// Both health checks end here. A failed exchange gives false just as a non-success status does, so
// callers cannot tell a dead server from one that answers with an error.
bool answers_success(const McpClient& client, http::Request request,
                     std::optional<std::chrono::milliseconds> request_timeout) {
  request.headers_only = true;  // the body is dropped unread
  auto reply = client.send(std::move(request), request_timeout);
  return reply.ok() && reply->success();
}

}  // namespace

Result<void, McpError> McpClient::download_via_sidecar(std::string_view video_url,
                                                       const std::filesystem::path& output_path) const {
  auto env = app::environment();
  const std::string& path = output_path.native();
  // A native path may hold arbitrary bytes but JSON text must be UTF-8. Without this check the
  // replacing dump below would alter the path and name a different file.
  if (!is_valid_utf8(path)) return err(McpError::network("无效的文件路径"));

  http::Request request;
  request.method = "POST";
  request.url = env->data_services.local_service_base + "/download";
  request.headers = {{"Content-Type", "application/json"}};
  SortedJson body = {{"path", path}, {"url", std::string(video_url)}};
  // The path is known to be UTF-8 by now, so the replace handler matters for the URL: the default
  // handler would throw on invalid bytes.
  request.body = body.dump(-1, ' ', false, SortedJson::error_handler_t::replace);

  // The download's own limit takes the place of the client's total limit for this request.
  auto reply = send(std::move(request), env->data_services.local_download_timeout);
  if (!reply) return err(McpError::network("连接 Python 下载服务失败: " + reply.error().message));
  if (!reply->success()) {
    std::string text = text::body_text(reply->body, reply->header("Content-Type").value_or(""));
    return err(McpError::network("Python 下载服务返回错误 (" + http::status_text(reply->status) + "): " + text));
  }

  SortedJson answer;
  try {
    answer = SortedJson::parse(reply->body);
  } catch (const std::exception& e) {
    return err(McpError::response_parse(std::string("error decoding response body: ") + e.what()));
  }
  // The key is checked first because operator[] on a non-const object would insert a null for a
  // missing key.
  if (!answer.is_object() || !answer.contains("status")) return err(McpError::response_parse("响应格式无效"));
  const auto& status = answer["status"];
  // The type test comes first since get<std::string>() throws on a number or null. Any status
  // other than the exact text "success" falls through to the error text.
  if (status.is_string() && status.get<std::string>() == "success") return {};
  auto error = answer.find("error");
  std::string reason = error != answer.end() && error->is_string() ? error->get<std::string>() : "未知错误";
  return err(McpError::network("Python 下载服务执行失败: " + reason));
}

bool McpClient::check_zq_mcp_health() const {
  http::Request request;
  request.url = app::environment()->data_services.local_service_base + "/health";
  // No limit is given, so the client's own total limit applies.
  return answers_success(*this, std::move(request), std::nullopt);
}

bool McpClient::check_olvarn_mcp_health() const {
  http::Request request;
  // The address comes from this client's settings, while the time limit comes from the
  // environment.
  request.url = settings_.olvarn_mcp_url + "/health";
  return answers_success(*this, std::move(request), app::environment()->data_services.olvarn_health_timeout);
}

}  // namespace pelmora::core
