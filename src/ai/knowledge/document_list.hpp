#pragma once
// The open knowledge base's documents in list order (loaded first, then added
// or imported), each id at most once, found by id without a scan. Not
// thread-safe: the service guards it.
#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "ai/knowledge/document.hpp"

namespace pelmora::ai {

class DocumentList {
 public:
  // Appends the document; a document listed under its id before leaves its place.
  void put(Document document);
  void remove(const std::string& id);
  void clear();

  const Document* find(const std::string& id) const;
  std::size_t size() const { return documents_.size(); }
  const std::list<Document>& in_order() const { return documents_; }

 private:
  std::list<Document> documents_;
  std::unordered_map<std::string, std::list<Document>::iterator> by_id_;
};

// Copies of the documents whose category equals `category` byte for byte, in list order.
std::vector<Document> filter_documents_by_category(const DocumentList& list, const std::string& category);

}  // namespace pelmora::ai
