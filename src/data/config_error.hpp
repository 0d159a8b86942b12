#pragma once
#include <string>

#include "data/db_error.hpp"

namespace pelmora::data {

// The settings manager's error; its text is a fixed prefix and the carried text
// (for Database: the store error's own text; for Invalid: the carried text alone).
struct ConfigError {
  enum class Kind { Read, Save, Parse, Database, Serialize, Invalid };
  Kind kind;
  std::string detail;
  DbError db{DbError::Kind::Query, {}};

  static ConfigError database(DbError error) { return {Kind::Database, {}, std::move(error)}; }
  std::string text() const;
};

}  // namespace pelmora::data
