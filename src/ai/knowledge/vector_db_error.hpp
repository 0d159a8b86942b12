#pragma once
// The knowledge-base store's error: a fixed phrase and the cause.
#include <string>

namespace pelmora::ai {

struct VectorDbError {
  enum class Kind { Connection, Insert, Search, Sqlite };

  Kind kind;
  std::string cause;  // the database library's message, or ours where it has none

  static VectorDbError connection(std::string cause) { return {Kind::Connection, std::move(cause)}; }
  static VectorDbError insert(std::string cause) { return {Kind::Insert, std::move(cause)}; }
  static VectorDbError search(std::string cause) { return {Kind::Search, std::move(cause)}; }
  static VectorDbError sqlite(std::string cause) { return {Kind::Sqlite, std::move(cause)}; }

  std::string text() const;
};

}  // namespace pelmora::ai
