#pragma once
// The order of search results: highest score first; equal scores keep table
// order; a score that is not a number ranks after every number, also in table order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmora::ai {

struct ScoredRow {
  float score;
  std::uint64_t order;  // the row's place in table order
  const std::string* id;
};

// A strict weak order, so any sort gives the same result as a stable sort.
bool ranks_before(const ScoredRow& a, const ScoredRow& b);

// Sorts the first `limit` rows into place and drops the rest.
void keep_best(std::vector<ScoredRow>& rows, std::size_t limit);

}  // namespace pelmora::ai
