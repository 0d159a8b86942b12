#pragma once
// The fixed instructions sent to the model and how each request's text is put
// together around them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ai/knowledge_search.hpp"

namespace pelmora::ai {

// The opening of every chat's system prompt: one line and two line feeds.
extern const std::string_view CHAT_SYSTEM_PROMPT;
// The analysis instruction with its JSON template, 28 lines each ended by a line feed.
extern const std::string_view ANALYSIS_PROMPT;

// A longer transcript is cut to this many characters (code points) in the chat prompt.
inline constexpr std::size_t kTranscriptLimit = 5000;

// Hits asked of the knowledge base per request, for chat and analysis alike.
inline constexpr std::size_t kReferenceLimit = 3;

// "【name】snippet" for each hit, in order, with a blank line between neighbours.
std::string reference_text(const std::vector<KbSearchHit>& hits);

// The opening, the transcript (cut to kTranscriptLimit characters) and, with hits,
// the reference block. Ends without a line feed.
std::string chat_system_prompt(std::string_view transcript, const std::vector<KbSearchHit>& hits);

// The instruction, the script unchanged, the reference heading (always) and the
// references (possibly none).
std::string analysis_request_text(std::string_view script, std::string_view references);

}  // namespace pelmora::ai
