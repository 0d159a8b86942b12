/*
 * Keeps documents and their vectors in one SQLite file and answers similarity searches from an
 * in-memory copy of the vector table. A write goes to the file first and, once it has succeeded,
 * to that copy through State::apply. A search has State::refresh_block compare data versions and
 * reads the table anew if another connection has committed. Locks are taken in one order,
 * connection_mutex and then block_mutex. An import works on a second connection, so its rows reach
 * the copy by that same reread after its commit.
 */
#include "ai/knowledge/vector_db.hpp"

#include <limits>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "ai/knowledge/knowledge_base_settings.hpp"
#include "ai/knowledge/store_tables.hpp"
#include "ai/knowledge/vector_encoding.hpp"
#include "utils/files/sqlite.hpp"
#include "utils/system/clock.hpp"
#include "utils/system/process_settings.hpp"
#include "utils/text/time.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::ai {
namespace {

// The primary key on document_id is what makes a second save of the same id replace the row
// instead of adding one. Nothing ties document_id to documents.id, so a vector can exist without
// its document and the reverse.
constexpr const char* kCreateVectors =
    "CREATE TABLE IF NOT EXISTS document_vectors (document_id TEXT PRIMARY KEY, embedding BLOB NOT NULL, "
    "dimension INTEGER NOT NULL, created_at TEXT NOT NULL)";
constexpr const char* kCreateDocuments =
    "CREATE TABLE IF NOT EXISTS documents (id TEXT PRIMARY KEY, name TEXT NOT NULL, category TEXT NOT NULL, "
    "content TEXT NOT NULL, created_at TEXT NOT NULL)";
constexpr const char* kCreateIndex = "CREATE INDEX IF NOT EXISTS idx_document_id ON document_vectors(document_id)";
constexpr const char* kSaveDocument =
    "INSERT OR REPLACE INTO documents (id, name, category, content, created_at) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kLoadDocuments = "SELECT id, name, category, content, created_at FROM documents";
constexpr const char* kDeleteDocument = "DELETE FROM documents WHERE id = ?1";
// SQLite carries out a replace as a delete and a new insert, which is why VectorBlock::replace
// moves the row to the end.
constexpr const char* kSaveVector =
    "INSERT OR REPLACE INTO document_vectors (document_id, embedding, dimension, created_at) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kDeleteVector = "DELETE FROM document_vectors WHERE document_id = ?1";
// add_row reads these columns by position: 0 the id, 1 the blob, 2 the dimension.
constexpr const char* kReadVectors = "SELECT document_id, embedding, dimension FROM document_vectors";
constexpr const char* kClearVectors = "DELETE FROM document_vectors";
constexpr const char* kClearDocuments = "DELETE FROM documents";

// A text column that must also be UTF-8.
Result<std::string> read_text(sqlite::Statement& statement, int column) {
  PELMORA_TRY(std::string text, statement.column_text(column));
  // SQLite does not check the bytes of a TEXT value, so another program may have stored something
  // else there.
  if (!is_valid_utf8(text)) return err("column " + std::to_string(column) + " is not valid UTF-8 text");
  return text;
}

Status<> write_document(sqlite::Connection& connection, const Document& document) {
  PELMORA_TRY(auto statement, connection.prepare(kSaveDocument));
  // Parameters count from 1, and the fields below must stand in the order of ?1 to ?5 in
  // kSaveDocument.
  int index = 1;
  for (const std::string* field :
       {&document.id, &document.name, &document.category, &document.content, &document.created_at}) {
    if (auto bound = statement.bind_text(index++, *field); !bound) return bound;
  }
  return statement.run_to_end();
}

Status<> write_vector(sqlite::Connection& connection, const std::string& id, std::span<const float> vector) {
  PELMORA_TRY(auto statement, connection.prepare(kSaveVector));
  if (auto bound = statement.bind_text(1, id); !bound) return bound;
  if (auto bound = statement.bind_blob(2, encode_vector(vector)); !bound) return bound;
  // The dimension is the number of floats, not bytes: 3 floats give a 12-byte blob and dimension
  // 3.
  if (auto bound = statement.bind_int64(3, static_cast<std::int64_t>(vector.size())); !bound) return bound;
  // The vector's created_at is the time of this write, whereas a document brings its own.
  if (auto bound = statement.bind_text(4, rfc3339_utc(now())); !bound) return bound;
  return statement.run_to_end();
}

// Runs a statement whose only parameter is an id. For the two deletes an id that is not in the
// table is no error: the statement succeeds and removes no row.
Status<> run_with_id(sqlite::Connection& connection, const char* sql, const std::string& id) {
  PELMORA_TRY(auto statement, connection.prepare(sql));
  if (auto bound = statement.bind_text(1, id); !bound) return bound;
  return statement.run_to_end();
}

Result<std::int64_t> read_data_version(sqlite::Connection& connection) {
  PELMORA_TRY(auto statement, connection.prepare("PRAGMA data_version"));
  PELMORA_TRY(sqlite::Step step, statement.step());
  if (step != sqlite::Step::Row) return err(std::string("PRAGMA data_version returned no row"));
  return statement.column_int64(0);
}

// One row of the vector table into the block, or its reason for being unreadable.
void add_row(sqlite::Statement& rows, VectorBlock& block) {
  // The id is read first so that a later failure can be recorded under it; removing or replacing
  // that id then clears the failure from the block.
  auto id = read_text(rows, 0);
  if (!id) return block.add_unreadable(std::nullopt, std::move(id).error());
  auto blob = rows.column_blob(1);
  if (!blob) return block.add_unreadable(std::move(*id), std::move(blob).error());
  auto dimension = rows.column_int64(2);
  if (!dimension) return block.add_unreadable(std::move(*id), std::move(dimension).error());
  // Only the 32-bit range is checked here. Zero, a negative number or one too large for the blob
  // passes, and decoded_length settles how many floats the row gets: dimension -1 yields an empty
  // row, which scores 0.
  if (*dimension < std::numeric_limits<std::int32_t>::min() || *dimension > std::numeric_limits<std::int32_t>::max())
    return block.add_unreadable(std::move(*id),
                                "dimension " + std::to_string(*dimension) + " does not fit in a 32-bit integer");
  block.add_stored(std::move(*id), *blob, *dimension);
}

// A row with bad contents is noted in the block and reading goes on, but a failing step ends the
// read with an error and the partly filled block is dropped.
Result<VectorBlock> read_block(sqlite::Connection& connection) {
  PELMORA_TRY(auto rows, connection.prepare(kReadVectors));
  VectorBlock block;
  for (;;) {
    PELMORA_TRY(sqlite::Step step, rows.step());
    if (step == sqlite::Step::Done) return block;
    add_row(rows, block);
  }
}

}  // namespace

// What all copies of a VectorDb share. connection_mutex serialises use of the connection, and
// block_mutex lets several searches read the block at once. Code that needs both takes
// connection_mutex first; the opposite order could deadlock with a writer.
struct VectorDb::State {
  std::filesystem::path path;  // absolute, for the import's own connection
  std::mutex connection_mutex;
  sqlite::Connection connection;
  // Under connection_mutex: whether `block` matches the file as of `data_version`.
  bool block_current = false;
  // The value seen when the block was last read. It has meaning only while block_current is true.
  std::int64_t data_version = 0;

  // Written with connection_mutex and block_mutex held; read with either.
  std::shared_mutex block_mutex;
  VectorBlock block;

  // With connection_mutex held: reads the vectors anew when the block is stale
  // or another connection has committed since it was read.
  Status<> refresh_block() {
    // The version is read before the rows. If another connection commits in between, the older
    // number is kept and the next search reads again; read afterwards, the number could mark old
    // rows as current.
    PELMORA_TRY(std::int64_t version, read_data_version(connection));
    if (block_current && version == data_version) return {};
    // Cleared before the read, so that a failure leaves the block marked stale and the next search
    // tries again.
    block_current = false;
    PELMORA_TRY(VectorBlock fresh, read_block(connection));
    // Taken only now, so searches already running on the old block go on while the table is read,
    // and just the swap waits for them.
    std::unique_lock lock(block_mutex);
    block = std::move(fresh);
    block_current = true;
    data_version = version;
    return {};
  }

  // With connection_mutex held, after a write of ours has committed: applies
  // it to the block, unless the block no longer matches the file anyway.
  template <class Change>
  void apply(Change change) {
    // A commit of our own leaves data_version as it was, so an equal number means no other
    // connection has written since the block was read. If the block was read at 5 and the number
    // is now 6, changing one row would still miss the other connection's rows, so the block is
    // marked stale instead. A version that cannot be read counts the same way, and the write
    // itself still succeeds.
    auto version = read_data_version(connection);
    if (!block_current || !version || *version != data_version) {
      block_current = false;  // the next search reads the file
      return;
    }
    // Waits for running searches to finish. The caller holds connection_mutex meanwhile, so new
    // searches queue behind this write.
    std::unique_lock lock(block_mutex);
    change(block);
  }
};

Result<VectorDb, VectorDbError> VectorDb::open(const std::filesystem::path& path) {
  if (!is_valid_utf8(path.native())) return err(VectorDbError::connection("path is not valid UTF-8"));
  // An absolute name never starts with "file:", which SQLite would read as a URI.
  std::error_code ec;
  // The error_code overload reports a failure as a connection error instead of throwing.
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return err(VectorDbError::connection(ec.message()));
  auto connection = sqlite::Connection::open(absolute, current_settings<KnowledgeBaseSettings>()->busy_timeout);
  if (!connection) return err(VectorDbError::connection(std::move(connection).error()));

  // Must come before the CREATE statements below, or a file that belongs to something else would
  // already have been given our tables.
  if (auto tables = check_store_tables(*connection); !tables)
    return err(VectorDbError::sqlite(std::move(tables).error()));
  auto state = std::make_shared<State>();
  state->path = absolute;
  state->connection = std::move(*connection);
  // Each statement has IF NOT EXISTS, so opening an existing knowledge base keeps its rows.
  for (const char* sql : {kCreateVectors, kCreateDocuments, kCreateIndex}) {
    if (auto done = state->connection.execute(sql); !done) return err(VectorDbError::sqlite(std::move(done).error()));
  }
  // A failed read leaves the block stale: the first search tries again and reports it.
  (void)state->refresh_block();
  return VectorDb(std::move(state));
}

// Needs no apply(): the block holds vectors only, and the documents table plays no part in it.
Result<void, VectorDbError> VectorDb::save_document(const Document& document) {
  std::lock_guard lock(state_->connection_mutex);
  if (auto done = write_document(state_->connection, document); !done)
    return err(VectorDbError::insert(std::move(done).error()));
  return {};
}

Result<std::vector<Document>, VectorDbError> VectorDb::load_documents() {
  std::lock_guard lock(state_->connection_mutex);
  // The lambda lets the steps inside fail with a plain message, which is wrapped as a
  // VectorDbError in one place below.
  auto read = [&]() -> Result<std::vector<Document>> {
    PELMORA_TRY(auto rows, state_->connection.prepare(kLoadDocuments));
    std::vector<Document> documents;
    for (;;) {
      PELMORA_TRY(sqlite::Step step, rows.step());
      if (step == sqlite::Step::Done) return documents;
      Document document;
      int column = 0;
      for (std::string* field :
           {&document.id, &document.name, &document.category, &document.content, &document.created_at}) {
        // One unreadable field fails the whole load, and the documents read so far are not
        // returned. The column number follows the order of kLoadDocuments.
        PELMORA_TRY(*field, read_text(rows, column++));
      }
      documents.push_back(std::move(document));
    }
  };
  auto documents = read();
  if (!documents) return err(VectorDbError::sqlite(std::move(documents).error()));
  return std::move(*documents);
}

// Removes the document's row only. Its vector, if there is one, stays and can still be found by a
// search; delete_document_with_vector removes both.
Result<void, VectorDbError> VectorDb::delete_document(const std::string& id) {
  std::lock_guard lock(state_->connection_mutex);
  if (auto done = run_with_id(state_->connection, kDeleteDocument, id); !done)
    return err(VectorDbError::sqlite(std::move(done).error()));
  return {};
}

Result<void, VectorDbError> VectorDb::save_vector(const std::string& document_id, std::span<const float> vector) {
  std::lock_guard lock(state_->connection_mutex);
  if (auto done = write_vector(state_->connection, document_id, vector); !done)
    return err(VectorDbError::insert(std::move(done).error()));
  // Still under connection_mutex, so the block receives writes in the order in which the file did.
  state_->apply([&](VectorBlock& block) { block.replace(document_id, vector); });
  return {};
}

Result<void, VectorDbError> VectorDb::delete_vector(const std::string& document_id) {
  std::lock_guard lock(state_->connection_mutex);
  if (auto done = run_with_id(state_->connection, kDeleteVector, document_id); !done)
    return err(VectorDbError::sqlite(std::move(done).error()));
  state_->apply([&](VectorBlock& block) { block.remove(document_id); });
  return {};
}

Result<std::vector<VectorHit>, VectorDbError> VectorDb::search(std::span<const float> query, std::size_t limit) {
  // Held through the version check and any reread, since both use the connection and
  // block_current.
  std::unique_lock connection_lock(state_->connection_mutex);
  if (auto fresh = state_->refresh_block(); !fresh) return err(VectorDbError::search(std::move(fresh).error()));
  // Other searches may share the block from here on; writes wait until we are done.
  std::shared_lock block_lock(state_->block_mutex);
  // Released only after the shared lock is held, so no write can slip in between the check and the
  // scoring. Scoring needs no connection, so other searches can make their own check meanwhile.
  connection_lock.unlock();
  auto hits = state_->block.search(query, limit);
  if (!hits) return err(VectorDbError::search(std::move(hits).error()));
  return std::move(*hits);
}

Result<std::int64_t, VectorDbError> VectorDb::data_version() {
  std::lock_guard lock(state_->connection_mutex);
  auto version = read_data_version(state_->connection);
  if (!version) return err(VectorDbError::sqlite(std::move(version).error()));
  return *version;
}

Result<void, VectorDbError> VectorDb::clear() {
  std::lock_guard lock(state_->connection_mutex);
  auto done = state_->connection.transaction([&]() -> Status<> {
    if (auto vectors = state_->connection.execute(kClearVectors); !vectors) return vectors;
    return state_->connection.execute(kClearDocuments);
  });
  if (!done) return err(VectorDbError::sqlite(std::move(done).error()));
  // Reached only after the transaction has succeeded. Clearing the block also drops its unreadable
  // rows, so a search that failed because of one works again.
  state_->apply([](VectorBlock& block) { block.clear(); });
  return {};
}

Result<void, VectorDbError> VectorDb::save_document_with_vector(const Document& document,
                                                                std::span<const float> vector) {
  std::lock_guard lock(state_->connection_mutex);
  auto done = state_->connection.transaction([&]() -> Status<> {
    if (auto written = write_vector(state_->connection, document.id, vector); !written) return written;
    return write_document(state_->connection, document);
  });
  if (!done) return err(VectorDbError::insert(std::move(done).error()));
  // Applied after the transaction rather than inside it: if either write fails, neither row is
  // kept and the block must not show the vector.
  state_->apply([&](VectorBlock& block) { block.replace(document.id, vector); });
  return {};
}

Result<void, VectorDbError> VectorDb::delete_document_with_vector(const std::string& id) {
  std::lock_guard lock(state_->connection_mutex);
  auto done = state_->connection.transaction([&]() -> Status<> {
    if (auto vector = run_with_id(state_->connection, kDeleteVector, id); !vector) return vector;
    return run_with_id(state_->connection, kDeleteDocument, id);
  });
  if (!done) return err(VectorDbError::sqlite(std::move(done).error()));
  // An id without a vector leaves the block as it is.
  state_->apply([&](VectorBlock& block) { block.remove(id); });
  return {};
}

// Owns the import's connection and undoes its work unless commit() has cleared `open`. The
// destructor's body runs before the members are destroyed, so the connection is still there for
// the ROLLBACK.
struct VectorDb::Import::Transaction {
  sqlite::Connection connection;
  bool open = false;
  ~Transaction() {
    if (open) (void)connection.exec("ROLLBACK");
  }
};

VectorDb::Import::Import(std::unique_ptr<Transaction> transaction) : transaction_(std::move(transaction)) {}
VectorDb::Import::Import(Import&&) noexcept = default;
// Assigning over an import destroys the transaction it held, which rolls back if it was still
// open.
VectorDb::Import& VectorDb::Import::operator=(Import&&) noexcept = default;
// The destructor and moves are defined here because unique_ptr can destroy a Transaction only
// where its type is complete.
VectorDb::Import::~Import() = default;

Result<VectorDb::Import, VectorDbError> VectorDb::begin_import() {
  // Takes no lock: the path is set once in open(), before the state is shared, and the new
  // connection is the import's own.
  auto connection = sqlite::Connection::open(state_->path, current_settings<KnowledgeBaseSettings>()->busy_timeout);
  if (!connection) return err(VectorDbError::connection(std::move(connection).error()));
  auto transaction = std::make_unique<Import::Transaction>();
  transaction->connection = std::move(*connection);
  // IMMEDIATE: the write lock up front, so that a busy file fails before any row.
  if (auto begun = transaction->connection.execute("BEGIN IMMEDIATE"); !begun)
    return err(VectorDbError::insert(std::move(begun).error()));
  // Set only once BEGIN has succeeded, so a failed start is not followed by a ROLLBACK.
  transaction->open = true;
  return Import(std::move(transaction));
}

// Leaves the in-memory block alone, as these rows are not yet visible to the main connection. Once
// they are committed, its data_version changes and the next search reads the table anew. The
// import must not have been moved from, since transaction_ would be null.
Result<void, VectorDbError> VectorDb::Import::add(const Document& document, std::span<const float> vector) {
  sqlite::Connection& connection = transaction_->connection;
  if (auto written = write_vector(connection, document.id, vector); !written)
    return err(VectorDbError::insert(std::move(written).error()));
  if (auto written = write_document(connection, document); !written)
    return err(VectorDbError::insert(std::move(written).error()));
  return {};
}

Result<void, VectorDbError> VectorDb::Import::commit() {
  if (auto committed = transaction_->connection.execute("COMMIT"); !committed)
    return err(VectorDbError::insert(std::move(committed).error()));
  // Reached only on success; after a failed COMMIT the flag stays set and the destructor rolls
  // back.
  transaction_->open = false;
  return {};
}

}  // namespace pelmora::ai
