#pragma once
// Knowledge-base records as the page sees them, and the exchange file of the
// export and import: a JSON array of documents.
#include <string>
#include <string_view>
#include <vector>

#include "ai/knowledge/document_list.hpp"
#include "ai/knowledge_search.hpp"
#include "ipc/value_decoder.hpp"
#include "utils/json/json.hpp"

namespace pelmora::ipc {

// id, name, category, content, created_at.
Json to_json(const ai::Document& document);
Json to_json(const std::vector<ai::Document>& documents);
// document, relevance (shortest text of the 32-bit value, null when not finite), snippet.
Json to_json(const ai::KbSearchHit& hit);
Json to_json(const std::vector<ai::KbSearchHit>& hits);

// All five members strings, or the array of the five in that order; other keys are ignored.
template <>
struct RecordCodec<ai::Document> {
  static constexpr std::string_view name = "Document";
  static constexpr std::size_t members = 5;
  static Result<ai::Document> decode(RecordFields& fields);
};

// The documents in list order as indented JSON (two spaces, "[]" when empty, no
// final line feed). Error: "序列化失败: " and the writer's description.
Result<std::string> exchange_file_text(const ai::DocumentList& documents);

// The documents of an exchange file: an array of document records, white space
// around it and nothing else (a byte-order mark is not white space). Error:
// "反序列化失败: " and the reader's description.
Result<std::vector<ai::Document>> read_exchange_file_text(std::string_view text);

}  // namespace pelmora::ipc
