/*
 * A function-local static creates the process's one slot on the first call, and readers copy its
 * service pointer under the mutex.
 */
#include "ai/knowledge/knowledge_base_slot.hpp"

namespace pelmora::ai {

const std::shared_ptr<KnowledgeBaseSlot>& knowledge_base_slot() {
  static const auto slot = std::make_shared<KnowledgeBaseSlot>();
  return slot;
}

std::shared_ptr<const KnowledgeBaseService> current_knowledge_base() {
  const auto& slot = knowledge_base_slot();
  std::lock_guard lock(slot->mutex);
  return slot->open;
}

}  // namespace pelmora::ai
