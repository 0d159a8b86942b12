#pragma once
// The failure of a transcript export.
#include <string>

namespace pelmora::core::exports {

struct ExportError {
  enum class Kind { Save, Io };
  Kind kind;
  std::string cause;

  static ExportError save(std::string c) { return {Kind::Save, std::move(c)}; }
  static ExportError io(std::string c) { return {Kind::Io, std::move(c)}; }
  // "文档保存失败: " or "IO 错误: ", then the cause.
  std::string text() const;
};

}  // namespace pelmora::core::exports
