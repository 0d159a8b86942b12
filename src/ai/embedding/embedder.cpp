/*
 * Passes each text to the embedder chosen at construction; the ONNX one lives on the heap because
 * its mutex cannot be moved.
 */
#include "ai/embedding/embedder.hpp"

namespace pelmora::ai {

Embedder::Embedder(OnnxEmbedder onnx) : choice_(std::make_unique<Onnx>(std::move(onnx))) {}

Result<std::vector<float>, EmbeddingError> Embedder::embed(std::string_view text) {
  if (auto* onnx = std::get_if<std::unique_ptr<Onnx>>(&choice_)) {
    std::lock_guard lock((*onnx)->mutex);
    return (*onnx)->embedder.embed(text);
  }
  return std::get<SimpleEmbedder>(choice_).embed(text);
}

}  // namespace pelmora::ai
