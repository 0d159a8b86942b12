/*
 * Answers one conversation turn by placing a fresh system prompt ahead of the caller's messages.
 * When the user spoke last, that message is also the search query, and its hits go into the
 * prompt. A missing knowledge base or a failed search just means no hits; only the model call can
 * fail the turn.
 */
#include "ai/chat.hpp"

#include <optional>

#include "ai/chat_client.hpp"
#include "ai/prompts.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::ai {
namespace {

// The last message's text when the user wrote it ("user" exactly), else no query.
std::optional<std::string> retrieval_query(const std::vector<ChatMessage>& messages) {
  // The empty check comes first because back() on an empty vector is undefined.
  if (messages.empty() || messages.back().role != "user") return std::nullopt;
  return messages.back().content;
}

std::vector<KbSearchHit> references_for(const std::string& query, const KnowledgeSearch* knowledge_base) {
  log::info("正在进行 RAG 搜索: {}", query);
  if (!knowledge_base) {
    log::info("知识库未初始化，跳过 RAG");
    return {};
  }
  auto hits = knowledge_base->search(query, kReferenceLimit);
  if (!hits) {
    log::warn("RAG 搜索失败: {}", hits.error());
    return {};
  }
  log::info("RAG 搜索完成，命中 {} 条", hits->size());
  // hits is a Result, so its list is moved out explicitly to avoid a copy.
  return std::move(*hits);
}

}  // namespace

Result<std::string, AiError> chat_with_ai(const std::vector<ChatMessage>& messages, std::string_view context,
                                          const KnowledgeSearch* knowledge_base) {
  log::info("AI 对话请求，消息数: {}, 上下文长度: {}", messages.size(), context.size());
  std::vector<KbSearchHit> hits;
  if (auto query = retrieval_query(messages)) hits = references_for(*query, knowledge_base);

  log::info("构建系统提示词...");
  std::vector<ChatMessage> conversation;
  conversation.reserve(messages.size() + 1);
  // The system message leads, and the caller's messages follow unchanged and in order: three
  // messages in, four sent.
  conversation.push_back(ChatMessage{"system", chat_system_prompt(context, hits)});
  conversation.insert(conversation.end(), messages.begin(), messages.end());

  log::info("准备调用 AI 服务进行对话...");
  auto reply = complete_chat(conversation, ChatPurpose::Chat);
  if (!reply) {
    log::error("{}{}", kChatFailedPrefix, reply.error().text());
    return reply;
  }
  log::info("AI 对话成功返回");
  return reply;
}

}  // namespace pelmora::ai
