#pragma once
// Cosine scores of many stored rows against one query, bit for bit what the
// plain loop gives: every sum runs in index order in 32-bit floats and no
// multiply-add is fused (the source builds with -ffp-contract=off).
#include <cstddef>
#include <span>

namespace pelmora::ai {

// Rows per tile. A tile keeps element i of its rows side by side, so one pass
// over the query feeds all of them while each row's sum keeps its own order.
inline constexpr std::size_t kTileRows = 8;

// The sum of squares, in index order.
float sum_of_squares(std::span<const float> vector);

// `tiles` holds dots.size() / kTileRows tiles, each query.size() groups of
// kTileRows floats; writes each row's dot product with the query to `dots`.
void tile_dot_products(std::span<const float> tiles, std::span<const float> query, std::span<float> dots);

// dot ÷ (query_norm × row_norm), each norm the square root of a sum of squares;
// 0 when either norm is 0.
float cosine_from_parts(float dot, float query_norm, float row_norm);

}  // namespace pelmora::ai
