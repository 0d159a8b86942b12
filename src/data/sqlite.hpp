#pragma once
// A thin owner of SQLite handles: a connection and its prepared statements.
// Errors are SQLite's own descriptions.
#include <chrono>
#include <filesystem>
#include <optional>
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
  Result<Step> step();
  // Steps once and requires the statement to be finished.
  Status<> run_to_end();
  // The column of the current row as text; an error when it cannot be read as text.
  Result<std::string> column_text(int index);

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  std::string error() const;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

}  // namespace pelmora::sqlite
