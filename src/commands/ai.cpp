/*
 * Answers the page's AI requests: settings, a probe of the local model server, chat turns and
 * content analysis. Each handler unpacks its arguments, calls the ai layer and turns the outcome
 * into JSON or an error text. Chat and analysis take the current knowledge base once, at the
 * start, and lend it to the ai layer as a raw pointer.
 */
#include "commands/ai.hpp"

#include "ai/ai_settings.hpp"
#include "ai/analysis.hpp"
#include "ai/chat.hpp"
#include "ai/knowledge/knowledge_base_slot.hpp"
#include "ai/lm_studio_check.hpp"
#include "ipc/records/ai_records.hpp"

namespace pelmora::commands {
namespace {

using ipc::Answer;
using ipc::Call;
using ipc::CommandKind;

Answer get_ai_settings(const Call&) { return ipc::to_json(ai::to_ai_settings(ai::ai_settings_copy())); }

Answer update_ai_settings(const Call& call) {
  PELMORA_TRY(auto settings, call.args.required<ai::AiSettings>("settings"));
  ai::apply_ai_settings(settings);
  return Json(nullptr);
}

Answer check_lm_studio(const Call&) {
  std::string address = ai::ai_settings_copy().lm_studio_url;  // copied: no lock across the request
  return Json(ai::is_lm_studio_running(address));
}

Answer chat_with_ai(const Call& call) {
  PELMORA_TRY(auto messages, call.args.required<std::vector<ai::ChatMessage>>("messages"));
  PELMORA_TRY(auto context, call.args.text("contextContent"));
  const auto knowledge_base = ai::current_knowledge_base();  // held for the whole turn
  // The pointer is null while no knowledge base is open. Unlike the knowledge base commands, a
  // chat passes that on instead of answering an error.
  auto reply = ai::chat_with_ai(messages, context, knowledge_base.get());
  if (!reply) return err(std::string(ai::kChatFailedPrefix) + reply.error().text());
  return Json(std::move(*reply));
}

Answer analyze_content(const Call& call) {
  PELMORA_TRY(auto content, call.args.text("content"));
  // The local owner must outlive the call below, which gets only a raw pointer; another command
  // may open a different knowledge base meanwhile.
  const auto knowledge_base = ai::current_knowledge_base();
  auto result = ai::analyze_content(content, knowledge_base.get());
  if (!result) return err(std::string(ai::kAnalysisFailedPrefix) + result.error().text());
  return ipc::to_json(*result);
}

}  // namespace

void register_ai_commands(ipc::Dispatcher& d) {
  d.add("get_ai_settings", CommandKind::Quick, get_ai_settings);
  d.add("update_ai_settings", CommandKind::Quick, update_ai_settings);
  d.add("check_lm_studio", CommandKind::Network, check_lm_studio);
  d.add("chat_with_ai", CommandKind::Network, chat_with_ai);
  d.add("analyze_content", CommandKind::Network, analyze_content);
}

}  // namespace pelmora::commands
