/*
 * Removes a row by copying the last one over it, element by element in steps of kTileRows. There
 * must be at least one row.
 */
#include "ai/knowledge/row_tiles.hpp"

namespace pelmora::ai {

std::size_t RowTiles::swap_remove(std::size_t slot) {
  const std::size_t last = size_ - 1;
  const std::size_t to = first_index(slot);
  const std::size_t from = first_index(last);
  for (std::size_t i = 0; i < length_; ++i) {
    floats_[to + i * kTileRows] = floats_[from + i * kTileRows];
    floats_[from + i * kTileRows] = 0.0f;  // slots past the end stay zero
  }
  --size_;
  // The last tile has just become empty, so its floats are dropped.
  if (size_ % kTileRows == 0) floats_.resize(size_ / kTileRows * length_ * kTileRows);
  return last;
}

}  // namespace pelmora::ai
