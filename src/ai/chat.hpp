#pragma once
// One turn of a conversation about a transcript, with passages from the open
// knowledge base when the user asked last.
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.hpp"
#include "ai/chat_message.hpp"
#include "ai/knowledge_search.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

// What a failed turn's text starts with, in the log and in the answer.
inline constexpr std::string_view kChatFailedPrefix = "AI 对话失败: ";

// The model's reply to the conversation, behind a system prompt built from the
// transcript and the hits in `knowledge_base` (null: none open) for the last user
// message. Retrieval never fails the turn.
Result<std::string, AiError> chat_with_ai(const std::vector<ChatMessage>& messages, std::string_view context,
                                          const KnowledgeSearch* knowledge_base);

}  // namespace pelmora::ai
