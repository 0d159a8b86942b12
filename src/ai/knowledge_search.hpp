#pragma once
// What chat and analysis need of the open knowledge base: one search call. The
// knowledge-base service implements it; the command hands it over.
#include <cstddef>
#include <string>
#include <vector>

#include "ai/knowledge/document.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

// One search result.
struct KbSearchHit {
  Document document;    // a copy of the matching document
  float relevance = 0;  // cosine score
  std::string snippet;  // the content, shortened when long
};

class KnowledgeSearch {
 public:
  virtual ~KnowledgeSearch() = default;
  // At most `limit` hits, most relevant first, or the printed knowledge-base error.
  // Called without any lock held, possibly from several tasks at once.
  virtual Result<std::vector<KbSearchHit>> search(const std::string& query, std::size_t limit) const = 0;
};

}  // namespace pelmora::ai
