#pragma once
// The open knowledge base: the store, the embedder and the document list that
// listing and search show. A service is a handle; every copy works on the same
// three objects.
//
// Changes (add, delete, clear, import) hold one knowledge-base-wide lock across
// their store write and list update, so neither another change nor a clear lands
// between the two; extraction and embedding run outside it. Searches take no
// part in it: the embedder, the store and the list each lock for their own step.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/knowledge/document.hpp"
#include "ai/knowledge/document_list.hpp"
#include "ai/knowledge/knowledge_base_error.hpp"
#include "ai/knowledge/knowledge_base_source.hpp"
#include "ai/knowledge_search.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

class KnowledgeBaseService final : public KnowledgeSearch {
 public:
  // Opens the store on `db_path`, loads the ONNX model from `model_folder` (the
  // simple embedder when there is none or it does not load) and reads every
  // document. Error: VectorDb, also when the documents cannot be read.
  static Result<std::shared_ptr<KnowledgeBaseService>, KnowledgeBaseError> open(
      const std::filesystem::path& db_path, const std::optional<std::filesystem::path>& model_folder);

  // At most `limit` hits, highest relevance first; vectors without a listed document are left out.
  Result<std::vector<KbSearchHit>, KnowledgeBaseError> find(const std::string& query, std::size_t limit) const;
  Result<std::vector<KbSearchHit>> search(const std::string& query, std::size_t limit) const override;

  // A new document from a TXT, DOCX or PDF file, stored with its vector and listed.
  Result<Document, KnowledgeBaseError> add_file(const std::filesystem::path& file, const std::string& category) const;
  // The document's vector, row and list entry; an unknown id changes nothing.
  Result<void, KnowledgeBaseError> remove(const std::string& id) const;
  // Every vector, row and list entry.
  Result<void, KnowledgeBaseError> clear() const;
  // Each document embedded anew and stored under its own id, replacing a document
  // of that id, in order, all in one transaction: the first failure ends it and
  // leaves the knowledge base as it was. Other changes wait for it; searches and
  // listings go on and see the documents once all are in. Answers how many listed
  // documents were replaced (also logged).
  // The documents move into the list.
  Result<std::size_t, KnowledgeBaseError> import_documents(std::vector<Document> documents) const;

  // What it was opened from; none when the file could not be looked at then.
  const std::optional<KnowledgeBaseSource>& source() const;
  // Reads the documents anew when another connection has written to the file
  // since they were read (the store's vectors follow by themselves). A failed
  // read keeps the list as it was. Error: VectorDb.
  Result<void, KnowledgeBaseError> reload_documents_if_changed() const;

  // Copies of the listed documents, all or those of one category.
  std::vector<Document> list(const std::optional<std::string>& category) const;
  // Runs `read` on the list under its read lock.
  void read_documents(const std::function<void(const DocumentList&)>& read) const;

 private:
  struct State;
  explicit KnowledgeBaseService(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // Under the change lock: the documents read from the store into the list.
  Result<void, KnowledgeBaseError> load_documents() const;
  // Stores the document with its vector and lists it, under the change lock.
  Result<void, KnowledgeBaseError> put(const Document& document, const std::vector<float>& vector) const;

  std::shared_ptr<State> state_;
};

}  // namespace pelmora::ai
