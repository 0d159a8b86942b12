#pragma once
// The knowledge-base store: documents and one vector per document in an SQLite
// file of their own. One connection behind a mutex; every copy of a VectorDb
// shares it, and it closes with the last copy.
//
// Searches score the vectors in memory (VectorBlock): loaded at open, kept in
// step by every write made here, and read anew when another connection has
// changed the file. Searches run side by side; writes wait for them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ai/knowledge/document.hpp"
#include "ai/knowledge/vector_block.hpp"
#include "ai/knowledge/vector_db_error.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

class VectorDb {
 public:
  // Opens the file (created when missing) and its two tables and index.
  static Result<VectorDb, VectorDbError> open(const std::filesystem::path& path);

  Result<void, VectorDbError> save_document(const Document& document);
  Result<std::vector<Document>, VectorDbError> load_documents();
  Result<void, VectorDbError> delete_document(const std::string& id);

  Result<void, VectorDbError> save_vector(const std::string& document_id, std::span<const float> vector);
  Result<void, VectorDbError> delete_vector(const std::string& document_id);

  // Every vector scored by cosine similarity against the query, highest first, at most `limit`.
  Result<std::vector<VectorHit>, VectorDbError> search(std::span<const float> query, std::size_t limit);

  // SQLite's PRAGMA data_version on this connection: it changes when another
  // connection has committed to the file, never for this connection's own writes.
  Result<std::int64_t, VectorDbError> data_version();

  // All vectors and all documents, in one transaction.
  Result<void, VectorDbError> clear();

  // A document with its vector, in one transaction: both rows are written or neither.
  Result<void, VectorDbError> save_document_with_vector(const Document& document, std::span<const float> vector);
  // A document's vector and row, in one transaction.
  Result<void, VectorDbError> delete_document_with_vector(const std::string& id);

  // Many documents with their vectors in one transaction, on a connection of its own:
  // searches and reads here go on meanwhile and see none of them until the commit;
  // a failure, a drop without commit or an ended process leaves none of them.
  class Import {
   public:
    Import(Import&&) noexcept;
    Import& operator=(Import&&) noexcept;
    ~Import();
    Result<void, VectorDbError> add(const Document& document, std::span<const float> vector);
    Result<void, VectorDbError> commit();

   private:
    friend class VectorDb;
    struct Transaction;
    explicit Import(std::unique_ptr<Transaction> transaction);
    std::unique_ptr<Transaction> transaction_;
  };
  // Error: Connection when the second connection cannot open, Insert when the file
  // stays locked past the busy time-out.
  Result<Import, VectorDbError> begin_import();

 private:
  struct State;
  explicit VectorDb(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace pelmora::ai
