#pragma once
// Reads a database file the way an outsider would, independent of the code under test.
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::testing {

// Every row of the query, each column as text ("NULL" for null).
std::vector<std::vector<std::string>> query_rows(const std::filesystem::path& db, const std::string& sql);
// Runs statements on the file (fails the test on an error).
void exec_sql(const std::filesystem::path& db, const std::string& sql);

}  // namespace pelmora::testing
