/*
 * Converts between the open knowledge base's documents and a JSON exchange file. Export serializes
 * the list to a string inside the service's read callback and then replaces the target file.
 * Import goes the other way: it reads and checks the bytes, decodes them into documents and passes
 * these to the service. The text functions return plain messages, which the file functions wrap as
 * Database errors, while file access faults become Io errors.
 */
#include "ai/knowledge/exchange_file.hpp"

#include <limits>

#include "ai/knowledge/document_limits.hpp"
#include "utils/files/file_read.hpp"
#include "utils/files/file_write.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora {

Result<ai::Document> RecordCodec<ai::Document>::decode(RecordFields& f) {
  ai::Document d;
  PELMORA_TRY(d.id, f.get<std::string>("id"));
  PELMORA_TRY(d.name, f.get<std::string>("name"));
  PELMORA_TRY(d.category, f.get<std::string>("category"));
  PELMORA_TRY(d.content, f.get<std::string>("content"));
  PELMORA_TRY(d.created_at, f.get<std::string>("created_at"));
  return d;
}

}  // namespace pelmora

namespace pelmora::ai {

Json document_record(const Document& d) {
  Json out = Json::object();
  out["id"] = d.id;
  out["name"] = d.name;
  out["category"] = d.category;
  out["content"] = d.content;
  out["created_at"] = d.created_at;
  return out;
}

Result<std::string> exchange_file_text(const DocumentList& documents) {
  Json array = Json::array();
  for (const Document& document : documents.in_order()) array.push_back(document_record(document));
  // dump reports failure by throwing; the exception is turned into an error result here, so
  // callers need only check the result.
  try {
    return array.dump(2);
  } catch (const std::exception& e) {
    return err(std::string("序列化失败: ") + e.what());
  }
}

Result<std::vector<Document>> read_exchange_file_text(std::string_view text) {
  // The JSON reader would step over a byte-order mark without a word; the file format has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    return err(std::string("反序列化失败: parse error at line 1, column 1: a byte-order mark is not JSON"));
  // A local file of the user's own: as large as their knowledge base, nested like a document list.
  JsonLimits limits;
  // Lifts only the size limit; the other limits keep their defaults. import_from_file has bounded
  // the file to 256 MiB before the text gets here.
  limits.max_bytes = std::numeric_limits<std::size_t>::max();
  auto value = parse_json(text, limits);
  if (!value) return err("反序列化失败: " + value.error());
  auto documents = ValueDecoder<std::vector<Document>>::decode(*value);
  if (!documents) return err("反序列化失败: " + documents.error());
  return std::move(*documents);
}

Result<void, KnowledgeBaseError> export_to_file(const KnowledgeBaseService& service, const std::string& path) {
  // The callback hands its outcome back through this variable, so a serialization failure is seen
  // only after read_documents returns, and the target file is then left untouched.
  Result<std::string> text = std::string();
  service.read_documents([&](const DocumentList& documents) { text = exchange_file_text(documents); });
  if (!text) return err(KnowledgeBaseError::database(text.error()));
  if (auto written = replace_file(path, *text); !written) return err(KnowledgeBaseError::io(written.error()));
  return {};
}

namespace {

Result<std::vector<Document>, KnowledgeBaseError> read_exchange_file(const std::string& path) {
  auto bytes = read_file_bytes(path, kMaxExchangeFileBytes);
  if (!bytes) return err(KnowledgeBaseError::io(bytes.error()));
  // Checked before parsing, so a wrong encoding is reported as Io rather than as a JSON fault
  // under Database.
  if (!is_valid_utf8(*bytes)) return err(KnowledgeBaseError::io(kNotUtf8Text));
  auto documents = read_exchange_file_text(*bytes);
  if (!documents) return err(KnowledgeBaseError::database(documents.error()));
  return std::move(*documents);
}

}  // namespace

Result<void, KnowledgeBaseError> import_from_file(const KnowledgeBaseService& service, const std::string& path) {
  // The whole file is decoded before the service is called, so a malformed record anywhere in it
  // means no document is imported.
  auto documents = read_exchange_file(path);
  if (!documents) return err(std::move(documents).error());
  if (auto imported = service.import_documents(std::move(*documents)); !imported)
    return err(std::move(imported).error());
  return {};
}

}  // namespace pelmora::ai
