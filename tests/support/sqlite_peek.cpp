/*
 * Runs SQL text against a database file through SQLite's own C API. Each call opens its own
 * connection, lets sqlite3_exec run the text and closes the connection on return, so calls share
 * nothing but the file. Errors become non-fatal test failures, so the caller carries on.
 */
#include "support/sqlite_peek.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace pelmora::testing {
namespace {

struct Db {
  sqlite3* handle = nullptr;
  explicit Db(const std::filesystem::path& path) {
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      ADD_FAILURE() << "cannot open " << path;
    sqlite3_busy_timeout(handle, 5000);
  }
  // SQLite usually hands back a handle even when opening fails, so it is closed either way;
  // closing null does nothing.
  ~Db() { sqlite3_close_v2(handle); }
};

int collect(void* out, int columns, char** values, char**) {
  auto* rows = static_cast<std::vector<std::vector<std::string>>*>(out);
  std::vector<std::string> row;
  for (int i = 0; i < columns; ++i) row.emplace_back(values[i] ? values[i] : "NULL");
  rows->push_back(std::move(row));
  return 0;
}

}  // namespace

std::vector<std::vector<std::string>> query_rows(const std::filesystem::path& path, const std::string& sql) {
  Db db(path);
  std::vector<std::vector<std::string>> rows;
  char* message = nullptr;
  if (sqlite3_exec(db.handle, sql.c_str(), collect, &rows, &message) != SQLITE_OK) {
    ADD_FAILURE() << "query failed: " << (message ? message : "?") << " in " << sql;
    sqlite3_free(message);
  }
  return rows;
}

void exec_sql(const std::filesystem::path& path, const std::string& sql) {
  Db db(path);
  char* message = nullptr;
  if (sqlite3_exec(db.handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    ADD_FAILURE() << "statement failed: " << (message ? message : "?") << " in " << sql;
    sqlite3_free(message);
  }
}

}  // namespace pelmora::testing
