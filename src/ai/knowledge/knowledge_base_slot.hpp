#pragma once
// The slot of the open knowledge base: empty until an opening fills it; each
// opening fills it anew. Created on first use, shared, never torn down.
#include <memory>
#include <mutex>

#include "ai/knowledge/knowledge_base_service.hpp"

namespace pelmora::ai {

struct KnowledgeBaseSlot {
  std::mutex mutex;
  std::shared_ptr<const KnowledgeBaseService> open;  // guarded by `mutex`; null: none open
};

// The process-wide slot.
const std::shared_ptr<KnowledgeBaseSlot>& knowledge_base_slot();

// The knowledge base open now, copied under the slot's mutex (null when none is
// open). Using it needs no lock, and a later opening does not disturb it.
std::shared_ptr<const KnowledgeBaseService> current_knowledge_base();

}  // namespace pelmora::ai
