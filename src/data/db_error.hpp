#pragma once
#include <string>

namespace pelmora::data {

// The settings store's error; its text is a fixed prefix and the carried text.
struct DbError {
  enum class Kind { Connection, Query, NotFound, Init, Pool };
  Kind kind;
  std::string detail;

  std::string text() const;
};

}  // namespace pelmora::data
