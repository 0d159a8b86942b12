/*
 * Puts a fixed Chinese phrase for the error's kind before its cause; a value outside the enum
 * gives the cause alone.
 */
#include "ai/knowledge/vector_db_error.hpp"

namespace pelmora::ai {

std::string VectorDbError::text() const {
  switch (kind) {
    case Kind::Connection:
      return "数据库连接失败: " + cause;
    case Kind::Insert:
      return "向量插入失败: " + cause;
    case Kind::Search:
      return "向量搜索失败: " + cause;
    case Kind::Sqlite:
      return "数据库错误: " + cause;
  }
  return cause;
}

}  // namespace pelmora::ai
