#pragma once
// A script's structure as the model sees it, with the documents it was shown.
#include <optional>
#include <string>
#include <vector>

namespace pelmora::ai {

struct AnalysisHook {
  std::string text;
  std::string technique;
  std::string effectiveness;
};

struct BuildupItem {
  std::string text;
  std::string purpose;
};

struct AnalysisClimax {
  std::string text;
  std::string technique;
};

struct AnalysisEnding {
  std::string text;
  std::string call_to_action;
};

struct AnalysisReference {
  std::string document_id;
  std::string document_name;
  std::string snippet;
};

struct AnalysisResult {
  std::optional<AnalysisHook> hook;
  std::vector<BuildupItem> buildup;
  std::optional<AnalysisClimax> climax;
  std::optional<AnalysisEnding> ending;
  std::vector<AnalysisReference> references;
};

}  // namespace pelmora::ai
