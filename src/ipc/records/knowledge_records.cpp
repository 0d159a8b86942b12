/*
 * Encodes knowledge-base documents and search hits, singly or as lists; a hit embeds its whole
 * document through the document overload.
 */
#include "ipc/records/knowledge_records.hpp"

#include "ai/knowledge/exchange_file.hpp"
#include "ipc/encode.hpp"

namespace pelmora::ipc {

// The keys are set by ai::document_record, so a change there also changes documents inside lists
// and search hits.
Json to_json(const ai::Document& d) { return ai::document_record(d); }

Json to_json(const ai::KbSearchHit& hit) {
  Json out = Json::object();
  out["document"] = to_json(hit.document);
  out["relevance"] = float_to_json(hit.relevance);
  out["snippet"] = hit.snippet;
  return out;
}

Json to_json(const std::vector<ai::Document>& documents) {
  return records_to_json(documents, [](const ai::Document& document) { return to_json(document); });
}

Json to_json(const std::vector<ai::KbSearchHit>& hits) {
  return records_to_json(hits, [](const ai::KbSearchHit& hit) { return to_json(hit); });
}

}  // namespace pelmora::ipc
