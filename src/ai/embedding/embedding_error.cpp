/*
 * Builds the full error text by putting a prefix for the failed stage before the message.
 */
#include "ai/embedding/embedding_error.hpp"

namespace pelmora::ai {

std::string EmbeddingError::text() const {
  switch (kind) {
    case Kind::LoadModel:
      return "Model loading failed: " + message;
    case Kind::LoadTokenizer:
      return "Tokenizer loading failed: " + message;
    case Kind::Inference:
      return "Inference failed: " + message;
  }
  // Reached only when kind holds none of the enumerators.
  return message;
}

}  // namespace pelmora::ai
