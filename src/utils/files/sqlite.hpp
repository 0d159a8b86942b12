#pragma once
// A thin owner of SQLite handles: a connection and its prepared statements.
// Errors are SQLite's own descriptions.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "utils/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace pelmora::sqlite {

class Statement;

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Read-write, created when missing, URI names allowed, no per-connection mutex
  // (one thread at a time); busy time-out and extended result codes set.
  static Result<Connection> open(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout);

  // Runs a batch statement by statement; the first failure stops it.
  Status<> exec(const std::string& sql);
  Result<Statement> prepare(std::string_view sql);
  // Runs one statement that must yield no row.
  Status<> execute(std::string_view sql);

  // Runs `body` between BEGIN IMMEDIATE and COMMIT: afterwards either all of its
  // changes are in the file or none. IMMEDIATE takes the write lock up front,
  // so a busy file fails before any change.
  Status<> transaction(const std::function<Status<>()>& body);

  // False while a transaction is open.
  bool autocommit() const;
  std::string last_error() const;
  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

enum class Step { Row, Done };

class Statement {
 public:
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds text to the 1-based parameter.
  Status<> bind_text(int index, std::string_view text);
  Status<> bind_blob(int index, std::span<const std::byte> bytes);
  Status<> bind_int64(int index, std::int64_t value);
  Result<Step> step();
  // Steps once and requires the statement to be finished.
  Status<> run_to_end();
  // The column of the current row as text; an error when it cannot be read as text.
  Result<std::string> column_text(int index);
  // Typed reads: a value of another storage class is an error, never converted.
  // The blob's bytes stay valid until the next step or the end of the statement.
  Result<std::span<const std::byte>> column_blob(int index);
  Result<std::int64_t> column_int64(int index);

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  std::string error() const;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

}  // namespace pelmora::sqlite
