/*
 * Asks the local service over HTTP to save a video to a path, and checks whether the service is
 * up. Both calls read the base address from the current settings each time, prepare the request as
 * one to the app's own service and send it through the given client, whose limits and cancel flag
 * apply.
 */
#include "core/dataservices/local_service.hpp"

#include <string>

#include "core/links/data_service_settings.hpp"
#include "core/services/own_service.hpp"
#include "utils/json/json.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/system/process_settings.hpp"
#include "utils/text/text_decoding.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::core::dataservices {
// Succeeds only on a success status whose body is a JSON object with "status" equal to "success".
// Failures are sorted in order: path, transport, HTTP status, body format, then the reason the
// service gives.
Result<void, McpError> download_via_local_service(const McpClient& client, std::string_view video_url,
                                                  const std::filesystem::path& output_path) {
  auto settings = current_settings<links::DataServiceSettings>();
  const std::string& path = output_path.native();
  // The path travels as JSON text, which must be UTF-8. Without this check the replacing dump
  // below would change bad bytes, and the service would get a different path.
  if (!is_valid_utf8(path)) return err(McpError::network("无效的文件路径"));

  http::Request request;
  request.method = "POST";
  request.url = settings->local_service_base + "/download";
  request.headers = {{"Content-Type", "application/json"}};
  services::address_own_service(request);
  SortedJson body = {{"path", path}, {"url", std::string(video_url)}};
  // The address is not checked for UTF-8; replacing bad bytes keeps dump from throwing on it.
  request.body = body.dump(-1, ' ', false, SortedJson::error_handler_t::replace);

  // The download timeout takes the place of the client's total limit; its connect limit still
  // applies.
  auto reply = client.send(std::move(request), settings->local_download_timeout);
  // Closing the connection tells the service to give the download up.
  if (!reply && reply.error().kind == http::ErrorKind::Cancelled) return err(McpError::cancelled());
  // A reply over the size limit did arrive, so it counts as an unreadable response and must be
  // sorted out before the general connection error.
  if (!reply && reply.error().kind == http::ErrorKind::TooLarge)
    return err(McpError::response_parse("error decoding response body: " + reply.error().message));
  if (!reply) return err(McpError::network("连接 Python 下载服务失败: " + reply.error().message));
  if (!reply->success()) {
    std::string text = text::body_text(reply->body, reply->header("Content-Type").value_or(""));
    return err(McpError::network("Python 下载服务返回错误 (" + http::status_text(reply->status) +
                                 "): " + text::preview(text)));
  }

  auto parsed = parse_sorted_json(reply->body);
  if (!parsed) return err(McpError::response_parse("error decoding response body: " + parsed.error()));
  const SortedJson& answer = *parsed;
  if (!answer.is_object() || !answer.contains("status")) return err(McpError::response_parse("响应格式无效"));
  const auto& status = answer["status"];
  // Another string, or a value that is not a string, falls through to the error text below.
  if (status.is_string() && status.get<std::string>() == "success") return {};
  auto error = answer.find("error");
  std::string reason =
      error != answer.end() && error->is_string() ? text::preview(error->get<std::string>()) : "未知错误";
  return err(McpError::network("Python 下载服务执行失败: " + reason));
}

// No timeout is passed, so the client's own total limit applies. A failed request gives false,
// like a status outside 2xx.
bool local_service_healthy(const McpClient& client) {
  http::Request request;
  request.url = current_settings<links::DataServiceSettings>()->local_service_base + "/health";
  services::address_own_service(request);
  return client.answers_success(std::move(request), std::nullopt);
}

}  // namespace pelmora::core::dataservices
