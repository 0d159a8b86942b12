#pragma once
// Where the sentence-embedding model lives and when it counts as installed.
#include <filesystem>

namespace pelmora::ai {

inline constexpr const char* kEmbeddingModelFileName = "model.onnx";
inline constexpr const char* kEmbeddingVocabularyFileName = "vocab.txt";

// The models folder joined with the catalogue's folder name, "bge-small-zh".
std::filesystem::path embedding_model_dir();

// model.onnx and vocab.txt both exist in the folder (vocab.txt is not looked at
// without model.onnx); anything under those names counts.
bool is_embedding_model_installed(const std::filesystem::path& folder);

}  // namespace pelmora::ai
