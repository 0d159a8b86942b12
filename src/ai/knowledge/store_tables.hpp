#pragma once
// Whether an SQLite file is a knowledge base, or could become one.
#include "utils/files/sqlite.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

// Passes a file that holds no tables, or only the knowledge base's own two with
// their own columns. Any other table means the file belongs to something else
// (the settings' data.db has a "documents" table of its own), and the knowledge
// base must not add its tables to it. Error: what was found.
Status<> check_store_tables(sqlite::Connection& connection);

}  // namespace pelmora::ai
