#include "ai/knowledge/rank_rows.hpp"

#include <algorithm>
#include <cmath>

namespace pelmora::ai {

bool ranks_before(const ScoredRow& a, const ScoredRow& b) {
  const bool a_nan = std::isnan(a.score);
  const bool b_nan = std::isnan(b.score);
  if (a_nan != b_nan) return b_nan;
  if (!a_nan && a.score != b.score) return a.score > b.score;
  return a.order < b.order;
}

void keep_best(std::vector<ScoredRow>& rows, std::size_t limit) {
  // Orders are unique, so the first `limit` places are fully determined.
  const std::size_t kept = std::min(limit, rows.size());
  std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end(), ranks_before);
  rows.resize(kept);
}

}  // namespace pelmora::ai
