#pragma once
// The OpenAI-compatible chat-completion format: the request body we send and
// the reply body we read.
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.hpp"
#include "ai/chat_message.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

// Compact UTF-8 JSON with the keys model, messages, temperature in this order;
// each message role then content; temperature 0.7.
std::string chat_request_body(std::string_view model, const std::vector<ChatMessage>& messages);

// The first choice's content of a 2xx reply. Every choice needs a message whose
// role and content are strings; other keys are ignored. No choice: "空响应".
Result<std::string, AiError> read_chat_response(std::string_view body);

}  // namespace pelmora::ai
