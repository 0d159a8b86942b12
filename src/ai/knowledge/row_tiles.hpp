#pragma once
// Stored rows of one length in one contiguous block, kTileRows rows
// interleaved per tile (see cosine_kernel.hpp). Slots are dense: removing a
// row moves the last one into its place.
#include <cstddef>
#include <span>
#include <vector>

#include "ai/knowledge/cosine_kernel.hpp"

namespace pelmora::ai {

class RowTiles {
 public:
  explicit RowTiles(std::size_t length) : length_(length) {}

  std::size_t length() const { return length_; }
  std::size_t size() const { return size_; }
  std::size_t tile_count() const { return (size_ + kTileRows - 1) / kTileRows; }
  // Whole tiles; the slots past size() hold zeros.
  std::span<const float> tiles() const { return floats_; }

  // Adds a row at slot size() and returns that slot; `element(i)` gives its floats.
  template <class Element>
  std::size_t push(Element element) {
    if (size_ % kTileRows == 0) floats_.resize(floats_.size() + length_ * kTileRows, 0.0f);
    std::size_t slot = size_++;
    std::size_t first = first_index(slot);
    for (std::size_t i = 0; i < length_; ++i) floats_[first + i * kTileRows] = element(i);
    return slot;
  }

  // Removes the row at `slot`; the last row moves into it. Returns the slot the
  // moved row came from (equal to `slot` when the removed row was the last).
  std::size_t swap_remove(std::size_t slot);

 private:
  // Where element 0 of the row at `slot` lies; element i is i × kTileRows further.
  std::size_t first_index(std::size_t slot) const {
    return slot / kTileRows * length_ * kTileRows + slot % kTileRows;
  }

  std::size_t length_;
  std::size_t size_ = 0;
  std::vector<float> floats_;
};

}  // namespace pelmora::ai
