#pragma once
// Reading the model's analysis out of its reply text. Odd shapes give empty
// sections rather than errors; only text that holds no JSON value fails.
#include <string_view>
#include <vector>

#include "ai/ai_error.hpp"
#include "ai/analysis_result.hpp"
#include "utils/json/json.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

// The JSON object between the reply's first "{" and last "}" (the whole reply
// when there is no such pair), read into a result without references.
Result<AnalysisResult, AiError> parse_analysis_response(std::string_view reply);

// The elements that are objects with a string `text`; `purpose` empty unless a string.
std::vector<BuildupItem> parse_buildup_items(const SortedJson& items);

}  // namespace pelmora::ai
