/*
 * Checks that a database looks like a knowledge base by listing its tables and comparing each with
 * the expected names and columns. Missing tables are no objection, so a new, empty database
 * passes.
 */
#include "ai/knowledge/store_tables.hpp"

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

namespace pelmora::ai {
namespace {

// Column order counts, since the lists are compared as vectors; a change to the store's schema has
// to be made here too.
const std::map<std::string, std::vector<std::string>>& own_tables() {
  static const std::map<std::string, std::vector<std::string>> tables{
      {"documents", {"id", "name", "category", "content", "created_at"}},
      {"document_vectors", {"document_id", "embedding", "dimension", "created_at"}},
  };
  return tables;
}

Result<std::vector<std::string>> column_texts(sqlite::Connection& connection, const std::string& sql, int column) {
  PELMORA_TRY(auto rows, connection.prepare(sql));
  std::vector<std::string> out;
  for (;;) {
    PELMORA_TRY(sqlite::Step step, rows.step());
    if (step == sqlite::Step::Done) return out;
    PELMORA_TRY(std::string text, rows.column_text(column));
    out.push_back(std::move(text));
  }
}

}  // namespace

Status<> check_store_tables(sqlite::Connection& connection) {
  PELMORA_TRY(std::vector<std::string> tables,
              column_texts(connection,
                           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                           "ESCAPE '\\' ORDER BY name",
                           0));
  std::vector<std::string> foreign;
  for (const std::string& table : tables) {
    // A table outside the map is reported and skipped, so only names from own_tables reach the
    // query text built below.
    auto own = own_tables().find(table);
    if (own == own_tables().end()) {
      foreign.push_back(table);
      continue;
    }
    // table_info's second column is the column's name, in declared order.
    PELMORA_TRY(std::vector<std::string> columns,
                column_texts(connection, "SELECT name FROM pragma_table_info('" + table + "')", 0));
    // A documents table holding just id and name is reported as documents (id, name).
    if (columns != own->second) foreign.push_back(table + " (" + fmt::format("{}", fmt::join(columns, ", ")) + ")");
  }
  if (foreign.empty()) return {};
  return err(fmt::format("不是知识库文件，其中有其他用途的表: {}", fmt::join(foreign, ", ")));
}

}  // namespace pelmora::ai
