#include "ipc/records/ai_records.hpp"

#include "ipc/encode.hpp"

namespace pelmora::ipc {

Json ai_settings_to_json(const ai::AiSettings& s) {
  Json out = Json::object();
  out["provider"] = s.provider;
  out["kesmia_api_key"] = option_string_to_json(s.kesmia_api_key);
  out["openai_api_key"] = option_string_to_json(s.openai_api_key);
  out["deepseek_api_key"] = option_string_to_json(s.deepseek_api_key);
  out["lm_studio_url"] = s.lm_studio_url;
  return out;
}

Result<ai::AiSettings> RecordCodec<ai::AiSettings>::decode(RecordFields& f) {
  ai::AiSettings s;
  PELMORA_TRY(s.provider, f.get<std::string>("provider"));
  PELMORA_TRY(s.kesmia_api_key, f.get<std::optional<std::string>>("kesmia_api_key"));
  PELMORA_TRY(s.openai_api_key, f.get<std::optional<std::string>>("openai_api_key"));
  PELMORA_TRY(s.deepseek_api_key, f.get<std::optional<std::string>>("deepseek_api_key"));
  PELMORA_TRY(s.lm_studio_url, f.get<std::string>("lm_studio_url"));
  return s;
}

Result<ai::ChatMessage> RecordCodec<ai::ChatMessage>::decode(RecordFields& f) {
  ai::ChatMessage m;
  PELMORA_TRY(m.role, f.get<std::string>("role"));
  PELMORA_TRY(m.content, f.get<std::string>("content"));
  return m;
}

namespace {

Json hook_to_json(const ai::AnalysisHook& h) {
  Json out = Json::object();
  out["text"] = h.text;
  out["technique"] = h.technique;
  out["effectiveness"] = h.effectiveness;
  return out;
}

Json buildup_item_to_json(const ai::BuildupItem& b) {
  Json out = Json::object();
  out["text"] = b.text;
  out["purpose"] = b.purpose;
  return out;
}

Json climax_to_json(const ai::AnalysisClimax& c) {
  Json out = Json::object();
  out["text"] = c.text;
  out["technique"] = c.technique;
  return out;
}

Json ending_to_json(const ai::AnalysisEnding& e) {
  Json out = Json::object();
  out["text"] = e.text;
  out["call_to_action"] = e.call_to_action;
  return out;
}

Json reference_to_json(const ai::AnalysisReference& r) {
  Json out = Json::object();
  out["document_id"] = r.document_id;
  out["document_name"] = r.document_name;
  out["snippet"] = r.snippet;
  return out;
}

template <class T, class F>
Json section_to_json(const std::optional<T>& section, F&& encode) {
  return section ? encode(*section) : Json(nullptr);
}

}  // namespace

Json analysis_result_to_json(const ai::AnalysisResult& r) {
  Json out = Json::object();
  out["hook"] = section_to_json(r.hook, hook_to_json);
  out["buildup"] = records_to_json(r.buildup, buildup_item_to_json);
  out["climax"] = section_to_json(r.climax, climax_to_json);
  out["ending"] = section_to_json(r.ending, ending_to_json);
  out["references"] = records_to_json(r.references, reference_to_json);
  return out;
}

}  // namespace pelmora::ipc
