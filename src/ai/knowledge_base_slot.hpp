#pragma once
// The slot of the open knowledge base: empty until an opening fills it; each
// opening fills it anew. Created on first use, shared, never torn down.
#include <memory>
#include <mutex>

#include "ai/knowledge_search.hpp"

namespace pelmora::ai {

struct KnowledgeBaseSlot {
  std::mutex mutex;
  std::shared_ptr<const KnowledgeSearch> open;  // guarded by `mutex`; null: none open
};

// The slot's first value: empty.
std::shared_ptr<KnowledgeBaseSlot> init_knowledge_base_slot();

// KNOWLEDGE_BASE: the process-wide slot.
const std::shared_ptr<KnowledgeBaseSlot>& knowledge_base_slot();

// A handle to the open knowledge base, copied under the slot's mutex (null when
// none is open). Searching it needs no lock, and a later opening does not disturb it.
std::shared_ptr<const KnowledgeSearch> knowledge_base_handle();

}  // namespace pelmora::ai
