#pragma once
// The slot of the open knowledge base: empty until an opening fills it; each
// opening fills it anew. Created on first use, shared, never torn down.
#include <memory>
#include <mutex>

namespace pelmora::ai {

class KnowledgeBase;

struct KnowledgeBaseSlot {
  std::mutex mutex;
  std::shared_ptr<KnowledgeBase> open;  // guarded by `mutex`; null: none open
};

// The slot's first value: empty.
std::shared_ptr<KnowledgeBaseSlot> init_knowledge_base_slot();

// KNOWLEDGE_BASE: the process-wide slot.
const std::shared_ptr<KnowledgeBaseSlot>& knowledge_base_slot();

}  // namespace pelmora::ai
