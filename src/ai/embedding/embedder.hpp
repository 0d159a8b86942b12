#pragma once
// The knowledge base's embedder: the ONNX model behind a mutex of its own (a
// session serves one run at a time), or the simple fallback, used without a lock.
#include <memory>
#include <mutex>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/embedding/embedding_error.hpp"
#include "ai/embedding/onnx_embedder.hpp"
#include "ai/embedding/simple_embedder.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

class Embedder {
 public:
  explicit Embedder(OnnxEmbedder onnx);
  explicit Embedder(SimpleEmbedder simple) : choice_(std::move(simple)) {}

  bool is_onnx() const { return std::holds_alternative<std::unique_ptr<Onnx>>(choice_); }

  // The ONNX model holds its mutex from tokenising to the finished vector.
  Result<std::vector<float>, EmbeddingError> embed(std::string_view text);

 private:
  struct Onnx {
    explicit Onnx(OnnxEmbedder model) : embedder(std::move(model)) {}
    std::mutex mutex;
    OnnxEmbedder embedder;
  };
  std::variant<std::unique_ptr<Onnx>, SimpleEmbedder> choice_;
};

}  // namespace pelmora::ai
