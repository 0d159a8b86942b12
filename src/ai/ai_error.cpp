/*
 * Turns an AiError into its user-facing text, with a fixed phrase for each kind.
 */
#include "ai/ai_error.hpp"

namespace pelmora::ai {

std::string AiError::text() const {
  switch (kind) {
    case Kind::ApiCall: return "API 调用失败: " + message;
    case Kind::InvalidApiKey: return "API Key 无效";
    case Kind::ServiceUnavailable: return "服务不可用: " + message;
    case Kind::ResponseParse: return "响应解析失败: " + message;
    case Kind::Network: return "网络错误: " + message;
  }
  // Reached only if kind holds a value outside the enum.
  return message;
}

}  // namespace pelmora::ai
