#pragma once
// The settings store: data.db behind a pool of connections, with the config
// table read and written one row at a time, or all rows of a save at once.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/connection_pool.hpp"
#include "data/db_error.hpp"
#include "utils/result.hpp"

namespace pelmora::data {

class Database {
 public:
  explicit Database(std::unique_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {}
  ConnectionPool& pool() { return *pool_; }

 private:
  std::unique_ptr<ConnectionPool> pool_;
};

using ConfigRow = std::pair<std::string, std::string>;

// data.db in the data folder; directly in the data root when the paths cannot be had.
std::filesystem::path database_path();

// Creates the folder, builds the pool with StoreSettings' limits, sets up the schema.
Result<std::shared_ptr<Database>, DbError> open_database(const std::filesystem::path& path);
Result<void, DbError> init_schema(Database& db);

Result<PooledConnection, DbError> pooled_connection(Database& db);

// None when the key has no row, or (with a WARN) when its value is not text.
Result<std::optional<std::string>, DbError> read_config_value(Database& db, const std::string& key);
Result<void, DbError> write_config_value(Database& db, const std::string& key, const std::string& value);
// Writes every row in one transaction: afterwards either all rows are written or none.
Result<void, DbError> write_config_values(Database& db, const std::vector<ConfigRow>& rows);

// The process-wide store, filled once by the data-layer start-up.
std::shared_ptr<Database> database_cell();
// False when the cell was already filled (the first value stays).
bool publish_database(std::shared_ptr<Database> db);

}  // namespace pelmora::data
