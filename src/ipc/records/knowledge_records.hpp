#pragma once
// Knowledge-base records as the page sees them.
#include <string>
#include <vector>

#include "ai/knowledge/document_list.hpp"
#include "ai/knowledge_search.hpp"
#include "utils/json/json.hpp"

namespace pelmora::ipc {

// id, name, category, content, created_at.
Json to_json(const ai::Document& document);
Json to_json(const std::vector<ai::Document>& documents);
// document, relevance (shortest text of the 32-bit value, null when not finite), snippet.
Json to_json(const ai::KbSearchHit& hit);
Json to_json(const std::vector<ai::KbSearchHit>& hits);

}  // namespace pelmora::ipc
