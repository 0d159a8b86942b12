#include "ipc/records/knowledge_records.hpp"

#include <limits>

#include "ipc/encode.hpp"
#include "utils/json/json_parse.hpp"

namespace pelmora::ipc {

Json to_json(const ai::Document& d) {
  Json out = Json::object();
  out["id"] = d.id;
  out["name"] = d.name;
  out["category"] = d.category;
  out["content"] = d.content;
  out["created_at"] = d.created_at;
  return out;
}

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

Result<ai::Document> RecordCodec<ai::Document>::decode(RecordFields& f) {
  ai::Document d;
  PELMORA_TRY(d.id, f.get<std::string>("id"));
  PELMORA_TRY(d.name, f.get<std::string>("name"));
  PELMORA_TRY(d.category, f.get<std::string>("category"));
  PELMORA_TRY(d.content, f.get<std::string>("content"));
  PELMORA_TRY(d.created_at, f.get<std::string>("created_at"));
  return d;
}

Result<std::string> exchange_file_text(const ai::DocumentList& documents) {
  Json array = Json::array();
  for (const ai::Document& document : documents.in_order()) array.push_back(to_json(document));
  try {
    return array.dump(2);
  } catch (const std::exception& e) {
    return err(std::string("序列化失败: ") + e.what());
  }
}

Result<std::vector<ai::Document>> read_exchange_file_text(std::string_view text) {
  // The JSON reader would step over a byte-order mark without a word; the file format has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    return err(std::string("反序列化失败: parse error at line 1, column 1: a byte-order mark is not JSON"));
  // A local file of the user's own: as large as their knowledge base, nested like a document list.
  JsonLimits limits;
  limits.max_bytes = std::numeric_limits<std::size_t>::max();
  auto value = parse_json(text, limits);
  if (!value) return err("反序列化失败: " + value.error());
  auto documents = ValueDecoder<std::vector<ai::Document>>::decode(*value);
  if (!documents) return err("反序列化失败: " + documents.error());
  return std::move(*documents);
}

}  // namespace pelmora::ipc
