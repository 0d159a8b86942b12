/*
 * Runs the knowledge base over three shared parts: a vector store, an embedder and an in-memory
 * document list. A change writes the store first and touches the list only once that has
 * succeeded. A query is embedded, scored by the store and then joined to the list by document id.
 * Where both locks are taken, change_mutex comes before list_mutex; keep that order, or two
 * threads can block each other for good.
 */
#include "ai/knowledge/knowledge_base_service.hpp"

#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_set>

#include "ai/embedding/embedder.hpp"
#include "ai/knowledge/document_file_name.hpp"
#include "ai/knowledge/document_id.hpp"
#include "ai/knowledge/document_text.hpp"
#include "ai/knowledge/snippet.hpp"
#include "ai/knowledge/vector_db.hpp"
#include "utils/files/entry_exists.hpp"
#include "utils/log/logger.hpp"
#include "utils/system/clock.hpp"
#include "utils/text/debug_text.hpp"
#include "utils/text/time.hpp"

namespace pelmora::ai {
namespace {

constexpr std::size_t kSimpleDimension = 384;

// A model that does not load costs a warning, not the opening: both paths without a usable model
// end in the simple embedder, so there is no error to return.
Embedder choose_embedder(const std::optional<std::filesystem::path>& model_folder) {
  if (!model_folder) {
    log::info("未指定模型目录，使用 SimpleEmbedder");
    return Embedder(SimpleEmbedder(kSimpleDimension));
  }
  auto model = OnnxEmbedder::open(*model_folder);
  if (!model) {
    log::warn("ONNX 模型加载失败，回退到 SimpleEmbedder: {}", model.error().text());
    return Embedder(SimpleEmbedder(kSimpleDimension));
  }
  log::info("使用 ONNX 语义嵌入模型: {}", debug_quoted(model_folder->string()));
  return Embedder(std::move(*model));
}

}  // namespace

struct KnowledgeBaseService::State {
  State(VectorDb db, Embedder chosen) : store(std::move(db)), embedder(std::move(chosen)) {}

  VectorDb store;
  Embedder embedder;
  std::optional<KnowledgeBaseSource> source;  // set once, at open
  std::mutex change_mutex;                    // one change at a time, from its store write to its list update
  std::int64_t list_version = 0;  // guarded by change_mutex: the store's data_version when the list was read
  // Separate from change_mutex so that readers wait only for the short list update, not for a
  // store write or an import's embedding.
  mutable std::shared_mutex list_mutex;
  DocumentList documents;  // guarded by list_mutex

  Result<std::vector<float>, KnowledgeBaseError> embed(std::string_view text) {
    auto vector = embedder.embed(text);
    if (!vector) return err(KnowledgeBaseError::embedding(vector.error()));
    return std::move(*vector);
  }
};

Result<std::shared_ptr<KnowledgeBaseService>, KnowledgeBaseError> KnowledgeBaseService::open(
    const std::filesystem::path& db_path, const std::optional<std::filesystem::path>& model_folder) {
  // The store opens first, so a database error returns before any model is loaded.
  auto store = VectorDb::open(db_path);
  if (!store) return err(KnowledgeBaseError::vector_db(store.error()));
  auto state = std::make_shared<State>(std::move(*store), choose_embedder(model_folder));
  state->source = knowledge_base_source(db_path, model_folder);
  std::shared_ptr<KnowledgeBaseService> service(new KnowledgeBaseService(std::move(state)));
  // A knowledge base that cannot read its documents would hide them all: refuse it.
  std::lock_guard change(service->state_->change_mutex);
  // load_documents expects change_mutex to be held. The guard is declared after the service, so on
  // failure it unlocks before the state that owns the mutex goes away.
  if (auto loaded = service->load_documents(); !loaded) return err(std::move(loaded).error());
  return service;
}

Result<void, KnowledgeBaseError> KnowledgeBaseService::load_documents() const {
  // The version first: a write that lands between the two is read again next time.
  auto version = state_->store.data_version();
  if (!version) return err(KnowledgeBaseError::vector_db(version.error()));
  auto loaded = state_->store.load_documents();
  if (!loaded) return err(KnowledgeBaseError::vector_db(loaded.error()));
  // The new list is built aside and swapped in whole, so a failed read leaves the old one and
  // readers see no half-filled list.
  DocumentList documents;
  for (Document& document : *loaded) documents.put(std::move(document));
  std::unique_lock lock(state_->list_mutex);
  state_->documents = std::move(documents);
  // If the version read above was 7 and another connection's write made it 8 during the load, 7 is
  // kept here and the next check reloads.
  state_->list_version = *version;
  log::info("从数据库加载了 {} 个文档", state_->documents.size());
  return {};
}

// Needs no lock: open sets the source before it hands out the service, and nothing in this class
// writes it afterwards.
const std::optional<KnowledgeBaseSource>& KnowledgeBaseService::source() const { return state_->source; }

Result<void, KnowledgeBaseError> KnowledgeBaseService::reload_documents_if_changed() const {
  std::lock_guard change(state_->change_mutex);
  auto version = state_->store.data_version();
  if (!version) return err(KnowledgeBaseError::vector_db(version.error()));
  // This service's own changes update the list directly and leave list_version alone, so an equal
  // number is taken to mean the list still stands.
  if (*version == state_->list_version) return {};
  return load_documents();
}

Result<std::vector<KbSearchHit>, KnowledgeBaseError> KnowledgeBaseService::find(const std::string& query,
                                                                                std::size_t limit) const {
  PELMORA_TRY(std::vector<float> vector, state_->embed(query));
  auto scored = state_->store.search(vector, limit);
  if (!scored) return err(KnowledgeBaseError::vector_db(scored.error()));
  std::vector<KbSearchHit> hits;
  hits.reserve(scored->size());
  // Taken after embedding and scoring, so those steps do not hold up a change to the list. A
  // document removed since the scoring is not found below and its hit is skipped, so fewer hits
  // than the limit can come back.
  std::shared_lock lock(state_->list_mutex);
  for (const VectorHit& scored_hit : *scored) {
    const Document* document = state_->documents.find(scored_hit.document_id);
    if (!document) continue;  // a vector whose document is not listed
    hits.push_back(KbSearchHit{*document, scored_hit.score, snippet_of(document->content)});
  }
  return hits;
}

Result<std::vector<KbSearchHit>> KnowledgeBaseService::search(const std::string& query, std::size_t limit) const {
  auto hits = find(query, limit);
  if (!hits) return err(hits.error().text());
  return std::move(*hits);
}

Result<void, KnowledgeBaseError> KnowledgeBaseService::put(const Document& document,
                                                           const std::vector<float>& vector) const {
  std::lock_guard change(state_->change_mutex);
  if (auto saved = state_->store.save_document_with_vector(document, vector); !saved)
    return err(KnowledgeBaseError::vector_db(saved.error()));
  std::unique_lock lock(state_->list_mutex);
  state_->documents.put(document);
  return {};
}

Result<Document, KnowledgeBaseError> KnowledgeBaseService::add_file(const std::filesystem::path& file,
                                                                    const std::string& category) const {
  if (!entry_exists(file)) return err(KnowledgeBaseError::document_not_found(file.string()));
  PELMORA_TRY(std::string content, extract_document_text(file));
  std::string id = new_document_id();
  PELMORA_TRY(std::vector<float> vector, state_->embed(content));
  Document document{std::move(id), document_name(file), category, std::move(content), rfc3339_utc(now())};
  // Extraction and embedding are done before put takes the change lock, and a failure in either
  // returns with nothing stored. put copies the document into the list, which leaves this one to
  // return.
  if (auto stored = put(document, vector); !stored) return err(std::move(stored).error());
  return document;
}

Result<void, KnowledgeBaseError> KnowledgeBaseService::remove(const std::string& id) const {
  std::lock_guard change(state_->change_mutex);
  if (auto deleted = state_->store.delete_document_with_vector(id); !deleted)
    return err(KnowledgeBaseError::vector_db(deleted.error()));
  std::unique_lock lock(state_->list_mutex);
  state_->documents.remove(id);
  return {};
}

Result<void, KnowledgeBaseError> KnowledgeBaseService::clear() const {
  std::lock_guard change(state_->change_mutex);
  if (auto cleared = state_->store.clear(); !cleared) return err(KnowledgeBaseError::vector_db(cleared.error()));
  std::unique_lock lock(state_->list_mutex);
  state_->documents.clear();
  return {};
}

Result<std::size_t, KnowledgeBaseError> KnowledgeBaseService::import_documents(std::vector<Document> documents) const {
  // One vector at a time is in memory; the rows wait in the transaction's journal.
  std::lock_guard change(state_->change_mutex);
  auto pending = state_->store.begin_import();
  if (!pending) return err(KnowledgeBaseError::vector_db(pending.error()));
  for (const Document& document : documents) {
    PELMORA_TRY(std::vector<float> vector, state_->embed(document.content));
    if (auto stored = pending->add(document, vector); !stored) return err(KnowledgeBaseError::vector_db(stored.error()));
  }
  if (auto committed = pending->commit(); !committed) return err(KnowledgeBaseError::vector_db(committed.error()));
  std::size_t replaced = 0;
  {
    std::unique_lock lock(state_->list_mutex);
    // Replacements are counted before the second loop, which would otherwise make imported
    // documents look like existing ones. With a listed and a, a, b imported, the first a counts,
    // the set stops the repeat, and b is not found: the answer is 1. The set holds views of the
    // ids, so the documents must not be moved until counting ends.
    std::unordered_set<std::string_view> seen;
    for (const Document& document : documents) {
      if (seen.insert(document.id).second && state_->documents.find(document.id)) ++replaced;
    }
    for (Document& document : documents) state_->documents.put(std::move(document));
  }
  log::info("导入了 {} 个文档，其中 {} 个替换了同一 id 的已有文档", documents.size(), replaced);
  return replaced;
}

std::vector<Document> KnowledgeBaseService::list(const std::optional<std::string>& category) const {
  std::shared_lock lock(state_->list_mutex);
  if (category) return filter_documents_by_category(state_->documents, *category);
  return {state_->documents.in_order().begin(), state_->documents.in_order().end()};
}

void KnowledgeBaseService::read_documents(const std::function<void(const DocumentList&)>& read) const {
  std::shared_lock lock(state_->list_mutex);
  // The callback runs with the lock held: it must not call a change on this service, which would
  // wait for this same lock, and must not keep a reference to the list after it returns.
  read(state_->documents);
}

}  // namespace pelmora::ai
