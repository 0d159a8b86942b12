#pragma once
// The sentence embedders' error, worded in English like the model's own messages.
#include <string>

namespace pelmora::ai {

struct EmbeddingError {
  enum class Kind { LoadModel, LoadTokenizer, Inference };

  Kind kind;
  std::string message;

  static EmbeddingError load_model(std::string m) { return {Kind::LoadModel, std::move(m)}; }
  static EmbeddingError load_tokenizer(std::string m) { return {Kind::LoadTokenizer, std::move(m)}; }
  static EmbeddingError inference(std::string m) { return {Kind::Inference, std::move(m)}; }

  std::string text() const;
};

}  // namespace pelmora::ai
