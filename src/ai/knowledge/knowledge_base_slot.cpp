#include "ai/knowledge/knowledge_base_slot.hpp"

namespace pelmora::ai {

std::shared_ptr<KnowledgeBaseSlot> init_knowledge_base_slot() { return std::make_shared<KnowledgeBaseSlot>(); }

const std::shared_ptr<KnowledgeBaseSlot>& knowledge_base_slot() {
  static const std::shared_ptr<KnowledgeBaseSlot> slot = init_knowledge_base_slot();
  return slot;
}

std::shared_ptr<const KnowledgeBaseService> current_knowledge_base() {
  const auto& slot = knowledge_base_slot();
  std::lock_guard lock(slot->mutex);
  return slot->open;
}

}  // namespace pelmora::ai
