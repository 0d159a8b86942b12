/*
 * Builds the texts sent to the model by joining fixed Chinese instructions with a transcript or
 * script and knowledge-base references. The chat prompt takes search hits and formats them through
 * reference_text, while the analysis request takes its references as finished text.
 */
#include "ai/prompts.hpp"

#include "utils/text/utf8.hpp"

namespace pelmora::ai {

const std::string_view CHAT_SYSTEM_PROMPT =
    "你是一个专业的短视频内容分析助手。请根据提供的视频文案内容回答用户的问题。\n\n";

// Ends with the heading for the script, so analysis_request_text can append the script directly.
const std::string_view ANALYSIS_PROMPT =
    "你是一个专业的短视频内容分析师。请分析以下视频文案，识别其结构和技巧。\n"
    "\n"
    "请按以下 JSON 格式返回分析结果：\n"
    "{\n"
    "  \"hook\": {\n"
    "    \"text\": \"开头钩子的原文\",\n"
    "    \"technique\": \"使用的技巧（如：悬念、痛点、好奇心等）\",\n"
    "    \"effectiveness\": \"效果评价\"\n"
    "  },\n"
    "  \"buildup\": [\n"
    "    {\n"
    "      \"text\": \"铺垫内容\",\n"
    "      \"purpose\": \"铺垫目的\"\n"
    "    }\n"
    "  ],\n"
    "  \"climax\": {\n"
    "    \"text\": \"高潮/包袱内容\",\n"
    "    \"technique\": \"使用的技巧\"\n"
    "  },\n"
    "  \"ending\": {\n"
    "    \"text\": \"结尾内容\",\n"
    "    \"call_to_action\": \"引导行为（如：关注、点赞等）\"\n"
    "  }\n"
    "}\n"
    "\n"
    "如果某个部分不存在，可以设为 null。\n"
    "\n"
    "视频文案：\n";

std::string reference_text(const std::vector<KbSearchHit>& hits) {
  std::string out;
  for (const auto& hit : hits) {
    // Each entry adds at least its brackets, so `out` is empty only before the first hit. Hits A
    // and B come out as 【A】 and 【B】 entries with a blank line between them.
    if (!out.empty()) out += "\n\n";
    out += "【" + hit.document.name + "】" + hit.snippet;
  }
  return out;
}

std::string chat_system_prompt(std::string_view transcript, const std::vector<KbSearchHit>& hits) {
  std::string prompt(CHAT_SYSTEM_PROMPT);
  prompt += "【当前视频文案】：\n";
  std::string_view kept = code_point_prefix(transcript, kTranscriptLimit);
  prompt += kept;
  // A shorter prefix means something was cut, and the model is told so.
  if (kept.size() < transcript.size()) prompt += "\n...(文案过长已截断)...";
  if (!hits.empty()) {
    prompt += "\n\n【知识库参考信息】：\n";
    prompt += reference_text(hits);
    prompt += "\n\n(请结合上述参考信息回答，如果参考信息与问题无关，请忽略)";
  }
  return prompt;
}

std::string analysis_request_text(std::string_view script, std::string_view references) {
  std::string text(ANALYSIS_PROMPT);
  text += script;
  // This heading is added even when `references` is empty, unlike the chat prompt's, which needs
  // at least one hit.
  text += "\n\n参考知识：\n";
  text += references;
  return text;
}

}  // namespace pelmora::ai
