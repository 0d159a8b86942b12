/*
 * Stamps the database and model files and compares two such records to tell whether they describe
 * the same opening.
 */
#include "ai/knowledge/knowledge_base_source.hpp"

#include "ai/knowledge/embedding_model_folder.hpp"

namespace pelmora::ai {

bool KnowledgeBaseSource::same_as(const KnowledgeBaseSource& other) const {
  return database.same_file(other.database) && model_folder == other.model_folder && model == other.model &&
         vocabulary == other.vocabulary;
}

std::optional<KnowledgeBaseSource> knowledge_base_source(const std::filesystem::path& database,
                                                         const std::optional<std::filesystem::path>& model_folder) {
  auto stamp = stamp_of(database);
  // Without a database stamp there is nothing to compare by, so the whole record is dropped; a
  // model file without a stamp only leaves its own field empty.
  if (!stamp) return std::nullopt;
  KnowledgeBaseSource source{*stamp, model_folder, std::nullopt, std::nullopt};
  if (model_folder) {
    source.model = stamp_of(*model_folder / kEmbeddingModelFileName);
    source.vocabulary = stamp_of(*model_folder / kEmbeddingVocabularyFileName);
  }
  return source;
}

}  // namespace pelmora::ai
