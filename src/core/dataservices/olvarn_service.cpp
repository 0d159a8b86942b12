/*
 * Sends each operation as a JSON POST to the Olvarn server and turns what comes back into plain
 * results or an McpError. Both video operations build a body and go through exchange(), which
 * sorts failures in stages: transport, HTTP status, decoding, then the reply's own success flag.
 * The health check bypasses exchange(), since it needs only a yes or no. The server's address and
 * the sending come from the client passed in.
 */
#include "core/dataservices/olvarn_service.hpp"

#include "core/dataservices/olvarn_reply.hpp"
#include "utils/json/json.hpp"
#include "utils/system/environment.hpp"
#include "utils/text/text_decoding.hpp"

namespace pelmora::core::dataservices {
namespace {

// Keeps a timeout and a failed connection apart from other transport errors; kinds not listed
// become a network error with the transport's message.
McpError classify_transport_failure(const http::Error& error) {
  switch (error.kind) {
    case http::ErrorKind::Timeout: return McpError::timeout();
    case http::ErrorKind::Connect: return McpError::service_unavailable("无法连接到 Olvarn MCP 服务: " + error.message);
    // The reply came, but its body is longer than a reply may be: it cannot be read.
    case http::ErrorKind::TooLarge: return McpError::response_parse("error decoding response body: " + error.message);
    default: return McpError::network(error.message);
  }
}

// POSTs `body` to the server's `path` and reads its reply.
Result<OlvarnMcpResponse, McpError> exchange(const McpClient& client, std::string_view path, const SortedJson& body,
                                             std::string_view fallback_message) {
  http::Request request;
  request.method = "POST";
  request.url = client.settings().olvarn_mcp_url + std::string(path);
  request.headers = {{"Content-Type", "application/json"}};
  // With the replace handler, invalid UTF-8 in a keyword or user id is sent as U+FFFD; the default
  // handler would throw.
  request.body = body.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
  auto reply = client.send(std::move(request));
  if (!reply) return err(classify_transport_failure(reply.error()));
  // Must come before the general status test, which would report a 429 as an ordinary network
  // error.
  if (reply->status == 429) return err(McpError::rate_limited());
  if (!reply->success()) return err(McpError::network("HTTP 错误: " + http::status_text(reply->status)));

  auto decoded = decode_olvarn_reply(reply->body);
  if (!decoded) return err(McpError::response_parse("error decoding response body: " + decoded.error()));
  // A 2xx status is not enough: a reply without `success` decodes as false and ends here too. The
  // server's own error text is preferred, and the fallback serves only when it gave none.
  if (!decoded->success)
    return err(McpError::parse_failed(decoded->error ? text::preview(*decoded->error) : std::string(fallback_message)));
  return std::move(decoded).value();
}

}  // namespace

Result<OlvarnSearchResult, McpError> search_olvarn_videos(const McpClient& client, const std::string& keyword,
                                                          std::uint32_t count, std::uint32_t scroll_times) {
  SortedJson body = {{"count", count}, {"keyword", keyword}, {"scroll_times", scroll_times}};
  auto reply = exchange(client, "/search", body, "搜索失败");
  if (!reply) return err(std::move(reply).error());
  // A reply without a total gives 0, even when it lists videos.
  return OlvarnSearchResult{std::move(reply->videos), reply->total.value_or(0)};
}

Result<std::vector<OlvarnVideoData>, McpError> olvarn_user_videos(const McpClient& client, const std::string& user_id) {
  SortedJson body = {{"user_id", user_id}};
  auto reply = exchange(client, "/user/videos", body, "获取用户视频失败");
  if (!reply) return err(std::move(reply).error());
  return std::move(reply->videos);
}

bool olvarn_server_healthy(const McpClient& client) {
  http::Request request;
  request.url = client.settings().olvarn_mcp_url + "/health";
  // This time limit comes from the environment, not from the client's settings.
  return client.answers_success(std::move(request), environment()->data_services.olvarn_health_timeout);
}

}  // namespace pelmora::core::dataservices
