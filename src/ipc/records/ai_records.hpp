#pragma once
// The AI assistant's records as the page sends and receives them: the settings,
// chat messages and the analysis result.
#include "ai/ai_settings.hpp"
#include "ai/analysis_result.hpp"
#include "ai/chat_message.hpp"
#include "utils/json/json.hpp"
#include "utils/json/value_decoder.hpp"

namespace pelmora::ipc {

Json to_json(const ai::AiSettings& settings);

}  // namespace pelmora::ipc

namespace pelmora {
template <>
struct RecordCodec<ai::AiSettings> {
  static constexpr std::string_view name = "AiSettings";
  static constexpr std::size_t members = 5;
  static Result<ai::AiSettings> decode(RecordFields& fields);
};
// Both keys strings, or the array [role, content].
template <>
struct RecordCodec<ai::ChatMessage> {
  static constexpr std::string_view name = "ChatMessage";
  static constexpr std::size_t members = 2;
  static Result<ai::ChatMessage> decode(RecordFields& fields);
};
}  // namespace pelmora

namespace pelmora::ipc {

// hook, buildup, climax, ending, references; an absent section is null.
Json to_json(const ai::AnalysisResult& result);

}  // namespace pelmora::ipc
