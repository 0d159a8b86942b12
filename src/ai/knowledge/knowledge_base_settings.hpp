#pragma once
// The knowledge-base store (knowledge_base.db).
#include <chrono>

namespace pelmora::ai {

struct KnowledgeBaseSettings {
  std::chrono::milliseconds busy_timeout{5'000};  // per statement, on a locked file
};

}  // namespace pelmora::ai
