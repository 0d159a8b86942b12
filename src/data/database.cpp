/*
 * Opens the settings store and reads and writes its config rows. open_database prepares the folder
 * and the file, builds the pool and creates the schema, in that order, and returns a Database only
 * when folder, pool and schema succeeded. Each config function borrows one connection for its
 * whole run and gives it back on return. Failing to get a connection or to run a statement comes
 * back as a DbError whose kind tells the stage.
 */
#include "data/database.hpp"

#include <system_error>

#include "data/store_settings.hpp"
#include "utils/files/known_folders.hpp"
#include "utils/files/paths.hpp"
#include "utils/files/private_files.hpp"
#include "utils/log/logger.hpp"
#include "utils/system/once_cell.hpp"
#include "utils/system/process_settings.hpp"

namespace fs = std::filesystem;

namespace pelmora::data {
namespace {

// Run statement by statement; the first failing statement stops the batch.
constexpr const char* kSchema = R"sql(
-- 配置表
CREATE TABLE IF NOT EXISTS config (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

-- 处理历史
CREATE TABLE IF NOT EXISTS history (
    id TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    source TEXT NOT NULL,
    result TEXT,
    status TEXT NOT NULL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    completed_at TIMESTAMP
);

-- 知识库文档
CREATE TABLE IF NOT EXISTS documents (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    category TEXT NOT NULL,
    content TEXT NOT NULL,
    file_path TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

-- AI 调用统计
CREATE TABLE IF NOT EXISTS ai_usage (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    provider TEXT NOT NULL,
    tokens_used INTEGER,
    cost_estimate REAL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

-- 创建索引
CREATE INDEX IF NOT EXISTS idx_history_type ON history(type);
CREATE INDEX IF NOT EXISTS idx_history_status ON history(status);
CREATE INDEX IF NOT EXISTS idx_history_created_at ON history(created_at);
CREATE INDEX IF NOT EXISTS idx_documents_category ON documents(category);
CREATE INDEX IF NOT EXISTS idx_ai_usage_provider ON ai_usage(provider);
)sql";

DbError query_error(std::string detail) { return DbError{DbError::Kind::Query, std::move(detail)}; }

// Pool size, worker count and checkout test are not taken from the settings and keep the
// PoolLimits defaults: ten connections, three workers, test on.
PoolLimits pool_limits() {
  auto limits = current_settings<StoreSettings>();
  PoolLimits pool;
  pool.connection_timeout = limits->connection_timeout;
  pool.idle_timeout = limits->idle_timeout;
  pool.max_lifetime = limits->max_lifetime;
  pool.maintenance_interval = limits->maintenance_interval;
  return pool;
}

SharedOnceCell<Database>& database_slot() {
  static auto* cell = new SharedOnceCell<Database>;  // DATABASE; lives until the process ends
  return *cell;
}

}  // namespace

std::string DbError::text() const {
  switch (kind) {
    case Kind::Connection: return "数据库连接失败: " + detail;
    case Kind::Query: return "查询失败: " + detail;
    case Kind::NotFound: return "数据不存在: " + detail;
    case Kind::Init: return "数据库初始化失败: " + detail;
    case Kind::Pool: return "连接池错误: " + detail;
  }
  return detail;
}

fs::path database_path() {
  if (auto paths = app_paths(); paths) return (*paths)->data / "data.db";
  // With no roaming folder either, the path becomes relative to the working directory.
  fs::path roaming = roaming_app_data_dir().value_or(fs::path("."));
  return roaming / kDataRootName / "data.db";
}

Result<std::shared_ptr<Database>, DbError> open_database(const fs::path& path) {
  // A bare file name such as "data.db" has no parent, so there is no folder to create.
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return err(DbError{DbError::Kind::Init, "创建目录失败: " + ec.message()});
  }
  // The store is the user's alone: made 0600, or tightened when found looser. An
  // entry that is no file of ours is left for SQLite to refuse with its own words.
  (void)ensure_private_file(path);
  auto busy_timeout = current_settings<StoreSettings>()->busy_timeout;
  // Path and time-out are captured by value because the workers call this opener for as long as
  // the pool lives, long after this function has returned.
  auto pool = ConnectionPool::build([path, busy_timeout] { return sqlite::Connection::open(path, busy_timeout); },
                                    pool_limits());
  // The pool's text follows the prefix: "数据库连接失败: timed out waiting for connection", then the last
  // opening error if there was one.
  if (!pool) return err(DbError{DbError::Kind::Connection, pool.error()});
  auto db = std::make_shared<Database>(std::move(*pool));
  if (auto schema = init_schema(*db); !schema) return err(std::move(schema).error());
  return db;
}

// Runs at every opening, which the IF NOT EXISTS clauses allow. They also mean that an existing
// table is left as it is: a column added to kSchema does not reach a file that already has the
// table. The batch has no transaction around it, so statements before a failing one stay in effect
// and the next opening passes over them.
Result<void, DbError> init_schema(Database& db) {
  PELMORA_TRY(auto connection, pooled_connection(db));
  if (auto pragma = connection->execute("PRAGMA foreign_keys = ON"); !pragma) return err(query_error(pragma.error()));
  if (auto batch = connection->exec(kSchema); !batch) return err(query_error(batch.error()));
  return {};
}

// May block for the pool's connection time-out. The connection is lent until the returned holder
// is destroyed, so a caller that asks for a second one while holding the first takes two of the
// pool's places.
Result<PooledConnection, DbError> pooled_connection(Database& db) {
  auto connection = db.pool().get();
  if (!connection) return err(DbError{DbError::Kind::Pool, connection.error()});
  return std::move(*connection);
}

Result<std::optional<std::string>, DbError> read_config_value(Database& db, const std::string& key) {
  PELMORA_TRY(auto connection, pooled_connection(db));
  // Declared after the connection, so the statement is destroyed before the connection goes back
  // to the pool.
  auto statement = connection->prepare("SELECT value FROM config WHERE key = ?");
  if (!statement) return err(query_error(statement.error()));
  if (auto bound = statement->bind_text(1, key); !bound) return err(query_error(bound.error()));
  auto step = statement->step();
  if (!step) return err(query_error(step.error()));
  // A missing key is a success with an empty optional, not a NotFound error.
  if (*step == sqlite::Step::Done) return std::optional<std::string>{};
  // Only text is a setting: a blob that another tool stored reads as no row, so
  // one odd row cannot lock the user out of every settings command.
  auto value = statement->column_text(0);
  if (!value) {
    log::warn("配置项 {} 的值不是文本，视为未设置", key);
    return std::optional<std::string>{};
  }
  return std::optional<std::string>(std::move(*value));
}

namespace {

// REPLACE deletes the old row with the same key and inserts a new one, so a column added to the
// table but not listed here would fall back to its default on each save. The time written is UTC.
constexpr const char* kWriteRow =
    "INSERT OR REPLACE INTO config (key, value, updated_at) VALUES (?, ?, datetime('now'))";

// Takes a connection rather than the Database so that it can run inside a transaction the caller
// has opened; outside one, the statement commits by itself.
Result<void, DbError> write_row(sqlite::Connection& connection, const std::string& key, const std::string& value) {
  auto statement = connection.prepare(kWriteRow);
  if (!statement) return err(query_error(statement.error()));
  if (auto bound = statement->bind_text(1, key); !bound) return err(query_error(bound.error()));
  if (auto bound = statement->bind_text(2, value); !bound) return err(query_error(bound.error()));
  if (auto done = statement->run_to_end(); !done) return err(query_error(done.error()));
  return {};
}

}  // namespace

Result<void, DbError> write_config_value(Database& db, const std::string& key, const std::string& value) {
  PELMORA_TRY(auto connection, pooled_connection(db));
  return write_row(*connection, key, value);
}

// All rows go through the one borrowed connection, because a transaction belongs to its
// connection. If a key occurs twice, the later row wins.
Result<void, DbError> write_config_values(Database& db, const std::vector<ConfigRow>& rows) {
  PELMORA_TRY(auto connection, pooled_connection(db));
  // IMMEDIATE takes the write lock up front, so a busy file fails before any row.
  if (auto begun = connection->exec("BEGIN IMMEDIATE"); !begun) return err(query_error(begun.error()));
  for (const auto& [key, value] : rows) {
    if (auto written = write_row(*connection, key, value); !written) {
      (void)connection->exec("ROLLBACK");
      // The row's own error is returned; the outcome of the rollback is ignored, and the pool
      // checks again for an open transaction when it gets the connection back.
      return written;
    }
  }
  // A COMMIT refused because the file is busy leaves the transaction open, so it has to be rolled
  // back here as well.
  if (auto committed = connection->exec("COMMIT"); !committed) {
    std::string cause = committed.error();
    (void)connection->exec("ROLLBACK");
    return err(query_error(std::move(cause)));
  }
  return {};
}

std::shared_ptr<Database> database_cell() { return database_slot().get(); }

bool publish_database(std::shared_ptr<Database> db) { return database_slot().publish(std::move(db)); }

}  // namespace pelmora::data
