#pragma once
// Opening the knowledge base into the process-wide slot (knowledge_base_slot.hpp
// hands out the one that is open).
#include <string>

#include "utils/result.hpp"

namespace pelmora::ai {

inline constexpr const char* kKnowledgeBaseFileName = "knowledge_base.db";
inline constexpr const char* kKnowledgeBaseNotOpen = "知识库未初始化";

// Builds a service on `db_path` (empty: knowledge_base.db in the roaming folder's
// application folder), with the ONNX embedder when the embedding model is
// installed, and puts it into the slot. A failure leaves the slot as it was.
// Errors: "获取应用数据目录失败: ", "创建目录失败: ", "初始化知识库失败: " with the cause.
Result<void> open_knowledge_base(const std::string& db_path);

// The same, except that a knowledge base already open on the same file with the
// same embedding model files stays in the slot: it reads the documents anew when
// another connection has written to the file, and its store does the same for
// the vectors. The page opens the knowledge base on each visit of its tab.
Result<void> open_or_keep_knowledge_base(const std::string& db_path);

}  // namespace pelmora::ai
