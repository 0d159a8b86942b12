/*
 * Builds the user's message from a prefix chosen by the error's kind and the detail text.
 */
#include "ai/knowledge/knowledge_base_error.hpp"

namespace pelmora::ai {

std::string KnowledgeBaseError::text() const {
  switch (kind) {
    case Kind::DocumentNotFound: return "文档不存在: " + detail;
    case Kind::DocumentParse: return "文档解析失败: " + detail;
    case Kind::Database: return "数据库错误: " + detail;
    case Kind::Io: return "IO 错误: " + detail;
    case Kind::VectorDb: return "向量数据库错误: " + detail;
    case Kind::Embedding: return "ONNX 嵌入错误: " + detail;
  }
  // Reached only if `kind` matches no case above.
  return detail;
}

}  // namespace pelmora::ai
