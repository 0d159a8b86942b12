/*
 * Puts the prefix for the error's kind before its cause.
 */
#include "core/export/export_error.hpp"

namespace pelmora::core::exports {

std::string ExportError::text() const {
  switch (kind) {
    case Kind::Save: return "文档保存失败: " + cause;
    case Kind::Io: return "IO 错误: " + cause;
  }
  return cause;
}

}  // namespace pelmora::core::exports
