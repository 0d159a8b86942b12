/*
 * Analyses a script in one pass: search the knowledge base, put the hits into a single user
 * message, send it, and parse the reply. A failed search is logged and leaves the hits empty,
 * while a failed call or parse ends the analysis with its error. The outer function adds the
 * logging around that pass.
 */
#include "ai/analysis.hpp"

#include <string>
#include <vector>

#include "ai/analysis_reply.hpp"
#include "ai/chat_client.hpp"
#include "ai/prompts.hpp"
#include "utils/log/logger.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::ai {
namespace {

std::vector<KbSearchHit> references_for(std::string_view content, const KnowledgeSearch* knowledge_base) {
  if (!knowledge_base) return {};
  auto hits = knowledge_base->search(std::string(content), kReferenceLimit);
  if (!hits) {
    log::warn("知识库搜索失败: {}", hits.error());
    return {};
  }
  log::info("从知识库找到 {} 条相关内容", hits->size());
  return std::move(*hits);
}

std::vector<AnalysisReference> analysis_references(const std::vector<KbSearchHit>& hits) {
  std::vector<AnalysisReference> out;
  out.reserve(hits.size());
  for (const auto& hit : hits) out.push_back(AnalysisReference{hit.document.id, hit.document.name, hit.snippet});
  return out;
}

Result<AnalysisResult, AiError> analyze(std::string_view content, const KnowledgeSearch* knowledge_base) {
  auto hits = references_for(content, knowledge_base);
  // The references travel inside the user message; no system message is sent.
  std::vector<ChatMessage> request{ChatMessage{"user", analysis_request_text(content, reference_text(hits))}};
  PELMORA_TRY(auto reply, complete_chat(request, ChatPurpose::Analysis));
  PELMORA_TRY(auto result, parse_analysis_response(reply));
  // Taken from the search hits, not from the reply, so the model cannot add or alter a reference.
  result.references = analysis_references(hits);
  return result;
}

}  // namespace

Result<AnalysisResult, AiError> analyze_content(std::string_view content, const KnowledgeSearch* knowledge_base) {
  // Counts code points, not bytes: a three-character Chinese script logs 3, not 9.
  log::info("开始 AI 内容分析，内容长度: {} 字符", code_point_count(content));
  auto result = analyze(content, knowledge_base);
  if (!result) {
    log::error("{}{}", kAnalysisFailedPrefix, result.error().text());
    return result;
  }
  log::info("AI 分析完成");
  return result;
}

}  // namespace pelmora::ai
