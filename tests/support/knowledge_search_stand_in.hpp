#pragma once
// A knowledge base for chat and analysis tests: fixed hits or a fixed failure,
// and the queries it was asked.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai/knowledge/knowledge_base_slot.hpp"
#include "ai/knowledge_search.hpp"

namespace pelmora::testing {

inline ai::KbSearchHit search_hit(const std::string& id, const std::string& name, const std::string& snippet) {
  return ai::KbSearchHit{ai::Document{id, name, "笔记", snippet + "（全文）", "2025-03-01T08:15:30+00:00"}, 0.5f,
                         snippet};
}

class KnowledgeSearchStandIn : public ai::KnowledgeSearch {
 public:
  explicit KnowledgeSearchStandIn(Result<std::vector<ai::KbSearchHit>> answer) : answer_(std::move(answer)) {}

  Result<std::vector<ai::KbSearchHit>> search(const std::string& query, std::size_t limit) const override {
    std::lock_guard lock(mutex_);
    queries_.push_back(query);
    limits_.push_back(limit);
    return answer_;
  }

  std::vector<std::string> queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
  }
  std::vector<std::size_t> limits() const {
    std::lock_guard lock(mutex_);
    return limits_;
  }

 private:
  Result<std::vector<ai::KbSearchHit>> answer_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> queries_;
  mutable std::vector<std::size_t> limits_;
};

// Empties the process-wide slot: the commands then find no knowledge base open.
inline void empty_knowledge_base_slot() {
  const auto& slot = ai::knowledge_base_slot();
  std::lock_guard lock(slot->mutex);
  slot->open = nullptr;
}

}  // namespace pelmora::testing
