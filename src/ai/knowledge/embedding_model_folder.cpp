/*
 * Names the embedding model's folder and checks whether the files it needs exist, keeping no
 * result between calls.
 */
#include "ai/knowledge/embedding_model_folder.hpp"

#include "models/embedding_model.hpp"
#include "utils/files/entry_exists.hpp"
#include "utils/files/paths.hpp"

namespace pelmora::ai {

std::filesystem::path embedding_model_dir() { return models_dir() / models::kEmbeddingModelDirName; }

bool is_embedding_model_installed(const std::filesystem::path& folder) {
  return entry_exists(folder / kEmbeddingModelFileName) && entry_exists(folder / kEmbeddingVocabularyFileName);
}

}  // namespace pelmora::ai
