/*
 * Wraps SQLite's C handles so that each is released once and failures come back as results with
 * SQLite's text. A Connection opens the file and prepares Statements; a Statement is bound,
 * stepped and then read column by column while a row is current. The Statement owns its compiled
 * SQL but borrows the connection handle, which it needs for error texts. Parameters count from 1,
 * columns from 0.
 */
#include "utils/files/sqlite.hpp"

#include <sqlite3.h>

#include <utility>

namespace pelmora::sqlite {

Connection::~Connection() {
  // The v2 close accepts statements that are still open: SQLite puts off the release until the
  // last one is finalized.
  if (db_) sqlite3_close_v2(db_);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Result<Connection> Connection::open(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout) {
  // The C API takes the name up to its first NUL, which would open another file.
  if (path.native().find('\0') != std::string::npos) return err(std::string("path contains a NUL character"));
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails. The message is copied from it
    // before the close, and the handle is null only when memory ran out.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db) sqlite3_close_v2(db);
    return err(std::move(message));
  }
  // From here the object owns the handle, so every later return closes it.
  Connection connection(db);
  sqlite3_extended_result_codes(db, 1);
  // Zero or less turns waiting off, and a locked file then fails at once.
  sqlite3_busy_timeout(db, static_cast<int>(busy_timeout.count()));
  return connection;
}

Status<> Connection::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return {};
  // SQLite allocated this message, so it is copied first and then released with sqlite3_free,
  // which accepts null.
  std::string text = message ? message : last_error();
  sqlite3_free(message);
  return err(std::move(text));
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed along, so `sql` needs no closing NUL. One statement is compiled; batches
  // belong in exec().
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return err(last_error());
  }
  // Empty text or a lone comment compiles without error but yields no statement.
  if (!stmt) return err(std::string("not an SQL statement"));
  return Statement(db_, stmt);
}

Status<> Connection::execute(std::string_view sql) {
  PELMORA_TRY(auto statement, prepare(sql));
  return statement.run_to_end();
}

// Must not be nested on one connection: SQLite refuses a second BEGIN, and that error returns
// without a rollback, leaving the outer transaction open.
Status<> Connection::transaction(const std::function<Status<>()>& body) {
  if (auto begun = execute("BEGIN IMMEDIATE"); !begun) return begun;
  // The rollback's own result is dropped so that the caller gets the error that caused it.
  if (auto done = body(); !done) {
    (void)exec("ROLLBACK");
    return done;
  }
  // A failed COMMIT, on a busy file for instance, can leave the transaction open; the rollback
  // ends it so that the connection can be used again.
  if (auto committed = execute("COMMIT"); !committed) {
    (void)exec("ROLLBACK");
    return committed;
  }
  return {};
}

bool Connection::autocommit() const { return db_ && sqlite3_get_autocommit(db_) != 0; }

std::string Connection::last_error() const { return db_ ? sqlite3_errmsg(db_) : "no connection"; }

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// The source keeps its connection pointer but loses the statement, so just one of the two
// finalizes it.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

std::string Statement::error() const { return sqlite3_errmsg(db_); }

Status<> Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may be
  // gone before step().
  int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return err(error());
  return {};
}

Status<> Statement::bind_blob(int index, std::span<const std::byte> bytes) {
  int rc = sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return err(error());
  return {};
}

Status<> Statement::bind_int64(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return err(error());
  return {};
}

Result<Step> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return Step::Row;
  if (rc == SQLITE_DONE) return Step::Done;
  // Any other code, a busy file included, ends up here as an error.
  return err(error());
}

Status<> Statement::run_to_end() {
  PELMORA_TRY(Step step_result, step());
  // A query that finds nothing passes; a first row is an error.
  if (step_result == Step::Row) return err(std::string("the statement returned a row where none was expected"));
  return {};
}

Result<std::string> Statement::column_text(int index) {
  // The type is asked before the value is read, because sqlite3_column_text would convert a number
  // to text. NULL is refused too.
  if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT)
    return err("column " + std::to_string(index) + " does not hold text");
  const unsigned char* text = sqlite3_column_text(stmt_, index);
  // Asked after the text call, so it counts the bytes of that UTF-8 text; using it keeps any NUL
  // inside the value.
  int size = sqlite3_column_bytes(stmt_, index);
  if (!text) return std::string();
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

Result<std::span<const std::byte>> Statement::column_blob(int index) {
  if (sqlite3_column_type(stmt_, index) != SQLITE_BLOB)
    return err("column " + std::to_string(index) + " does not hold a blob");
  const void* bytes = sqlite3_column_blob(stmt_, index);
  int size = sqlite3_column_bytes(stmt_, index);
  if (!bytes) return std::span<const std::byte>();  // a zero-length blob
  // A view into SQLite's memory, not a copy: callers must copy what they need before stepping
  // again.
  return std::span<const std::byte>(static_cast<const std::byte*>(bytes), static_cast<std::size_t>(size));
}

Result<std::int64_t> Statement::column_int64(int index) {
  // Without this test a NULL or non-numeric text would read as 0.
  if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER)
    return err("column " + std::to_string(index) + " does not hold an integer");
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

}  // namespace pelmora::sqlite
