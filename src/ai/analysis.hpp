#pragma once
// Structured analysis of a video script: hook, build-up, climax and ending as
// the model sees them, with the knowledge-base documents it was shown.
#include <string_view>

#include "ai/ai_error.hpp"
#include "ai/analysis_result.hpp"
#include "ai/knowledge_search.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

// What a failed analysis's text starts with, in the log and in the answer.
inline constexpr std::string_view kAnalysisFailedPrefix = "AI 分析失败: ";

// One user message (instruction, script, references from `knowledge_base`, null
// when none is open) to the model; its reply read as an analysis. Retrieval never
// fails the analysis.
Result<AnalysisResult, AiError> analyze_content(std::string_view content, const KnowledgeSearch* knowledge_base);

}  // namespace pelmora::ai
