/*
 * Builds the user's text for an error from its kind.
 */
#include "core/dataservices/mcp_error.hpp"

namespace pelmora::core::dataservices {

std::string McpError::text() const {
  switch (kind) {
    case Kind::Network: return "网络请求失败: " + message;
    case Kind::ParseFailed: return "链接解析失败: " + message;
    case Kind::ServiceUnavailable: return "服务不可用: " + message;
    // Kinds with a fixed phrase ignore the message.
    case Kind::RateLimited: return "频率限制";
    case Kind::InvalidLink: return "链接无效: " + message;
    case Kind::Timeout: return "请求超时";
    case Kind::ResponseParse: return "响应解析失败: " + message;
    case Kind::Cancelled: return kCancelledText;
  }
  // Reached only if kind holds a value outside the listed ones.
  return message;
}

}  // namespace pelmora::core::dataservices
