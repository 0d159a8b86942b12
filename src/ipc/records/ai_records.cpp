/*
 * Turns the assistant's settings and analysis results into JSON and reads settings and chat
 * messages back from arguments. Encoders add keys in the order the page should see them, and the
 * settings decoder reads the same keys in the same order. The encoders for the parts of an
 * analysis are private to this file and are reached through the AnalysisResult overload.
 */
#include "ipc/records/ai_records.hpp"

#include "ipc/encode.hpp"

namespace pelmora::ipc {

Json to_json(const ai::AiSettings& s) {
  Json out = Json::object();
  out["provider"] = s.provider;
  out["kesmia_api_key"] = to_json(s.kesmia_api_key);
  out["openai_api_key"] = to_json(s.openai_api_key);
  out["deepseek_api_key"] = to_json(s.deepseek_api_key);
  out["lm_studio_url"] = s.lm_studio_url;
  return out;
}

}  // namespace pelmora::ipc

namespace pelmora {

// Mirrors the encoder above key for key. The codec's `members` equals the number of reads here
// (5), so a new field touches the encoder, this function and that count.
Result<ai::AiSettings> RecordCodec<ai::AiSettings>::decode(RecordFields& f) {
  ai::AiSettings s;
  PELMORA_TRY(s.provider, f.get<std::string>("provider"));
  PELMORA_TRY(s.kesmia_api_key, f.get<std::optional<std::string>>("kesmia_api_key"));
  PELMORA_TRY(s.openai_api_key, f.get<std::optional<std::string>>("openai_api_key"));
  PELMORA_TRY(s.deepseek_api_key, f.get<std::optional<std::string>>("deepseek_api_key"));
  PELMORA_TRY(s.lm_studio_url, f.get<std::string>("lm_studio_url"));
  return s;
}

// Reads role before content, the same order as the array form [role, content].
Result<ai::ChatMessage> RecordCodec<ai::ChatMessage>::decode(RecordFields& f) {
  ai::ChatMessage m;
  PELMORA_TRY(m.role, f.get<std::string>("role"));
  PELMORA_TRY(m.content, f.get<std::string>("content"));
  return m;
}

}  // namespace pelmora

namespace pelmora::ipc {

namespace {

Json to_json(const ai::AnalysisHook& h) {
  Json out = Json::object();
  out["text"] = h.text;
  out["technique"] = h.technique;
  out["effectiveness"] = h.effectiveness;
  return out;
}

Json to_json(const ai::BuildupItem& b) {
  Json out = Json::object();
  out["text"] = b.text;
  out["purpose"] = b.purpose;
  return out;
}

Json to_json(const ai::AnalysisClimax& c) {
  Json out = Json::object();
  out["text"] = c.text;
  out["technique"] = c.technique;
  return out;
}

Json to_json(const ai::AnalysisEnding& e) {
  Json out = Json::object();
  out["text"] = e.text;
  out["call_to_action"] = e.call_to_action;
  return out;
}

Json to_json(const ai::AnalysisReference& r) {
  Json out = Json::object();
  out["document_id"] = r.document_id;
  out["document_name"] = r.document_name;
  out["snippet"] = r.snippet;
  return out;
}

// A section the model may leave out: null when absent.
template <class T>
Json section_or_null(const std::optional<T>& section) {
  // The shared overload for optionals hands the value straight to Json, while a section needs its
  // own encoder. Those encoders must stay declared above this template: argument lookup searches
  // the section type's namespace, not this one.
  return section ? to_json(*section) : Json(nullptr);
}

}  // namespace

// An absent section still writes its key. With no sections and empty lists the answer is
// {"hook":null,"buildup":[],"climax":null,"ending":null,"references":[]}.
Json to_json(const ai::AnalysisResult& r) {
  Json out = Json::object();
  out["hook"] = section_or_null(r.hook);
  out["buildup"] = records_to_json(r.buildup, [](const ai::BuildupItem& b) { return to_json(b); });
  out["climax"] = section_or_null(r.climax);
  out["ending"] = section_or_null(r.ending);
  out["references"] = records_to_json(r.references, [](const ai::AnalysisReference& ref) { return to_json(ref); });
  return out;
}

}  // namespace pelmora::ipc
