#pragma once
// The sentence-embedding model run in process: model.onnx on ONNX Runtime's CPU
// provider behind BERT's WordPiece tokenization of vocab.txt; the vector is the
// mean of the model's last hidden state, scaled to length 1.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ai/embedding/embedding_error.hpp"
#include "ai/embedding/onnx_runtime.hpp"
#include "ai/embedding/wordpiece_tokenizer.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

class OnnxEmbedder {
 public:
  // The hidden size assumed when the model's output has fewer than three dimensions.
  static constexpr std::size_t kDimension = 512;

  // Loads `folder`/model.onnx, then `folder`/vocab.txt.
  static Result<OnnxEmbedder, EmbeddingError> open(const std::filesystem::path& folder);

  // Needs exclusive use: one call at a time per embedder.
  Result<std::vector<float>, EmbeddingError> embed(std::string_view text);

  const WordPieceTokenizer& tokenizer() const { return tokenizer_; }

 private:
  OnnxEmbedder(OrtSessionPtr session, std::vector<std::string> output_names, WordPieceTokenizer tokenizer)
      : session_(std::move(session)), output_names_(std::move(output_names)), tokenizer_(std::move(tokenizer)) {}

  OrtSessionPtr session_;
  std::vector<std::string> output_names_;
  WordPieceTokenizer tokenizer_;
};

}  // namespace pelmora::ai
