/*
 * Scores a query against vectors held in memory, grouped by length so that one pass of
 * tile_dot_products serves a whole group. Each row lives in a slot of its group, with its id, norm
 * and order number at the same index in parallel arrays, and places_ leads from an id to that
 * slot. append and remove must therefore change the tiles, the arrays and places_ together. search
 * collects the scores of the groups in one list and lets keep_best cut it.
 */
#include "ai/knowledge/vector_block.hpp"

#include <algorithm>
#include <cmath>

#include "ai/knowledge/cosine_kernel.hpp"
#include "ai/knowledge/rank_rows.hpp"
#include "ai/knowledge/vector_encoding.hpp"

namespace pelmora::ai {

void VectorBlock::append(std::string id, std::span<const float> row) {
  Group& group = groups_.try_emplace(row.size(), row.size()).first->second;
  std::size_t slot = group.tiles.push([&](std::size_t i) { return row[i]; });
  group.norms.push_back(std::sqrt(sum_of_squares(row)));
  group.orders.push_back(next_order_++);
  group.ids.push_back(id);
  places_.insert_or_assign(std::move(id), Place{row.size(), slot});
}

void VectorBlock::add_stored(std::string id, std::span<const std::byte> blob, std::int64_t dimension) {
  append(std::move(id), decode_vector(blob, dimension));
}

void VectorBlock::add_unreadable(std::optional<std::string> id, std::string cause) {
  // The unreadable row uses up an order number too, so the numbers keep following table order.
  ++next_order_;
  unreadable_.push_back(Unreadable{std::move(id), std::move(cause)});
}

void VectorBlock::replace(const std::string& id, std::span<const float> vector) {
  // append does not look for an earlier row with this id, so the old one has to go first.
  remove(id);
  append(id, vector);
}

void VectorBlock::remove(const std::string& id) {
  // An entry without an id never compares equal here; it stays until clear() or until the whole
  // block is replaced.
  std::erase_if(unreadable_, [&](const Unreadable& row) { return row.id == id; });
  auto found = places_.find(id);
  if (found == places_.end()) return;
  auto [length, slot] = found->second;
  places_.erase(found);
  Group& group = groups_.at(length);
  std::size_t moved_from = group.tiles.swap_remove(slot);
  // The last row fills the gap, and the arrays and places_ must follow. Removing slot 1 of 4 moves
  // slot 3 to slot 1; removing slot 3 moves nothing, and only the pops below remain.
  if (moved_from != slot) {
    group.ids[slot] = std::move(group.ids[moved_from]);
    group.orders[slot] = group.orders[moved_from];
    group.norms[slot] = group.norms[moved_from];
    places_.at(group.ids[slot]).slot = slot;
  }
  group.ids.pop_back();
  group.orders.pop_back();
  group.norms.pop_back();
  if (group.ids.empty()) groups_.erase(length);
}

void VectorBlock::clear() {
  groups_.clear();
  places_.clear();
  unreadable_.clear();
}

Result<std::vector<VectorHit>> VectorBlock::search(std::span<const float> query, std::size_t limit) const {
  if (!unreadable_.empty()) return err(unreadable_.front().cause);
  if (limit == 0) return std::vector<VectorHit>{};

  const float query_norm = std::sqrt(sum_of_squares(query));
  std::vector<ScoredRow> scored;
  scored.reserve(size());
  std::vector<float> dots;
  for (const auto& [length, group] : groups_) {
    // Rows of another length, and any row against an empty or all-zero query, score 0.
    const bool comparable = !query.empty() && length == query.size() && query_norm != 0.0f;
    if (comparable) {
      // Sized in whole tiles, so there can be more entries than rows; the loop below stops at
      // ids.size().
      dots.assign(group.tiles.tile_count() * kTileRows, 0.0f);
      tile_dot_products(group.tiles.tiles(), query, dots);
    }
    for (std::size_t slot = 0; slot < group.ids.size(); ++slot) {
      float score = comparable ? cosine_from_parts(dots[slot], query_norm, group.norms[slot]) : 0.0f;
      // The id is only pointed to, which holds because nothing changes the group before the hits
      // copy it.
      scored.push_back(ScoredRow{score, group.orders[slot], &group.ids[slot]});
    }
  }
  keep_best(scored, limit);

  std::vector<VectorHit> hits;
  hits.reserve(scored.size());
  for (const ScoredRow& row : scored) hits.push_back(VectorHit{*row.id, row.score});
  return hits;
}

}  // namespace pelmora::ai
