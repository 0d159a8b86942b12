#pragma once
// The knowledge base's exchange file of the export and import: a JSON array of
// documents (id, name, category, content, created_at), indented by two spaces.
#include <string>
#include <string_view>
#include <vector>

#include "ai/knowledge/document.hpp"
#include "ai/knowledge/document_list.hpp"
#include "ai/knowledge/knowledge_base_error.hpp"
#include "ai/knowledge/knowledge_base_service.hpp"
#include "utils/json/json.hpp"
#include "utils/json/value_decoder.hpp"

namespace pelmora {

// All five members strings, or the array of the five in that order; other keys are ignored.
template <>
struct RecordCodec<ai::Document> {
  static constexpr std::string_view name = "Document";
  static constexpr std::size_t members = 5;
  static Result<ai::Document> decode(RecordFields& fields);
};

}  // namespace pelmora

namespace pelmora::ai {

// One document as the file holds it, keys in declared order.
Json document_record(const Document& document);

// The documents in list order as indented JSON (two spaces, "[]" when empty, no
// final line feed). Error: "序列化失败: " and the writer's description.
Result<std::string> exchange_file_text(const DocumentList& documents);

// The documents of an exchange file: an array of document records, white space
// around it and nothing else (a byte-order mark is not white space). Error:
// "反序列化失败: " and the reader's description.
Result<std::vector<Document>> read_exchange_file_text(std::string_view text);

// The text is made under the list's read lock; the file is written after,
// beside the target and renamed over it, so a failure leaves the old file whole.
Result<void, KnowledgeBaseError> export_to_file(const KnowledgeBaseService& service, const std::string& path);

// Reads at most the exchange file's limit of UTF-8 text; its bytes are let go
// before the documents are stored.
Result<void, KnowledgeBaseError> import_from_file(const KnowledgeBaseService& service, const std::string& path);

}  // namespace pelmora::ai
