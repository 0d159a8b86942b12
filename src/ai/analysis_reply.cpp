/*
 * Cuts the likely JSON out of a model's reply and reads it leniently into an AnalysisResult. The
 * cut allows for prose or code fences around the object. Once the text parses, each section is
 * read on its own, so one malformed section does not cost the others.
 */
#include "ai/analysis_reply.hpp"

#include "utils/json/json_parse.hpp"

namespace pelmora::ai {
namespace {

// The text from the first "{" to the last "}", when both exist in that order.
std::string_view json_candidate(std::string_view reply) {
  auto first = reply.find('{');
  auto last = reply.rfind('}');
  // For "} {" the last brace comes before the first, and the subtraction would wrap around; the
  // whole reply goes to the parser instead.
  if (first == std::string_view::npos || last == std::string_view::npos || last < first) return reply;
  return reply.substr(first, last - first + 1);
}

// The member's string, or the empty text for anything else.
std::string text_of(const SortedJson& object, const char* name) {
  // Lets callers pass a section of any JSON type; a non-object reads as empty text.
  if (!object.is_object()) return {};
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The section's value when the reply has it and it is not null.
const SortedJson* section(const SortedJson& reply, const char* name) {
  auto it = reply.find(name);
  return it == reply.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

Result<AnalysisResult, AiError> parse_analysis_response(std::string_view reply) {
  auto value = parse_sorted_json(json_candidate(reply));
  if (!value) return err(AiError::response_parse("JSON 解析失败: " + value.error()));
  AnalysisResult result;
  // Valid JSON such as [] or 42 gives an empty result, and the lookups below can rely on an
  // object.
  if (!value->is_object()) return result;
  // A hook that is present but not an object, say "hook": "x", still sets the section, with all
  // its texts empty.
  if (const auto* hook = section(*value, "hook"))
    result.hook = AnalysisHook{text_of(*hook, "text"), text_of(*hook, "technique"), text_of(*hook, "effectiveness")};
  if (auto buildup = value->find("buildup"); buildup != value->end() && buildup->is_array())
    result.buildup = parse_buildup_items(*buildup);
  if (const auto* climax = section(*value, "climax"))
    result.climax = AnalysisClimax{text_of(*climax, "text"), text_of(*climax, "technique")};
  if (const auto* ending = section(*value, "ending"))
    result.ending = AnalysisEnding{text_of(*ending, "text"), text_of(*ending, "call_to_action")};
  return result;
}

std::vector<BuildupItem> parse_buildup_items(const SortedJson& items) {
  std::vector<BuildupItem> out;
  if (!items.is_array()) return out;
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    auto text = item.find("text");
    // An element without a string text is skipped, while the rest keep their order.
    if (text == item.end() || !text->is_string()) continue;
    out.push_back(BuildupItem{text->get<std::string>(), text_of(item, "purpose")});
  }
  return out;
}

}  // namespace pelmora::ai
