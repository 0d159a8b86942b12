/*
 * Keeps documents in a list for order and an id map of iterators into it for lookup; both change
 * together.
 */
#include "ai/knowledge/document_list.hpp"

namespace pelmora::ai {

void DocumentList::put(Document document) {
  // Must come first: emplace would keep an old entry for the same id.
  remove(document.id);
  documents_.push_back(std::move(document));
  auto last = std::prev(documents_.end());
  by_id_.emplace(last->id, last);
}

void DocumentList::remove(const std::string& id) {
  auto found = by_id_.find(id);
  if (found == by_id_.end()) return;
  documents_.erase(found->second);
  // Erases by iterator because `id` may be the string inside the document just destroyed.
  by_id_.erase(found);
}

void DocumentList::clear() {
  by_id_.clear();
  documents_.clear();
}

const Document* DocumentList::find(const std::string& id) const {
  auto found = by_id_.find(id);
  return found == by_id_.end() ? nullptr : &*found->second;
}

std::vector<Document> filter_documents_by_category(const DocumentList& list, const std::string& category) {
  std::vector<Document> out;
  for (const Document& document : list.in_order())
    if (document.category == category) out.push_back(document);
  return out;
}

}  // namespace pelmora::ai
