#pragma once
// The knowledge base's error: a fixed phrase and the cause, nested errors with
// their own phrases behind it.
#include <string>

#include "ai/embedding/embedding_error.hpp"
#include "ai/knowledge/vector_db_error.hpp"

namespace pelmora::ai {

struct KnowledgeBaseError {
  enum class Kind { DocumentNotFound, DocumentParse, Database, Io, VectorDb, Embedding };

  Kind kind = Kind::Database;
  std::string detail;  // the cause, or the nested error's printed text

  static KnowledgeBaseError document_not_found(std::string path) { return {Kind::DocumentNotFound, std::move(path)}; }
  static KnowledgeBaseError document_parse(std::string why) { return {Kind::DocumentParse, std::move(why)}; }
  static KnowledgeBaseError database(std::string why) { return {Kind::Database, std::move(why)}; }
  static KnowledgeBaseError io(std::string why) { return {Kind::Io, std::move(why)}; }
  static KnowledgeBaseError vector_db(const VectorDbError& e) { return {Kind::VectorDb, e.text()}; }
  static KnowledgeBaseError embedding(const EmbeddingError& e) { return {Kind::Embedding, e.text()}; }

  std::string text() const;
};

}  // namespace pelmora::ai
