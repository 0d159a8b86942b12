#include "ai/knowledge/cosine_kernel.hpp"

#include <cstring>

namespace pelmora::ai {
namespace {

// Four floats, one register on the baseline ISA (SSE2 holds no wider vector): a
// tile's eight rows are summed in two halves, so neither accumulator is ever
// spilled to the stack inside the loop.
using Lanes = float __attribute__((vector_size(4 * sizeof(float))));
constexpr std::size_t kLanes = 4;
static_assert(kTileRows == 2 * kLanes);

Lanes load(const float* at) {
  Lanes lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

}  // namespace

float sum_of_squares(std::span<const float> vector) {
  float sum = 0.0f;
  for (float x : vector) sum += x * x;
  return sum;
}

void tile_dot_products(std::span<const float> tiles, std::span<const float> query, std::span<float> dots) {
  const std::size_t length = query.size();
  const std::size_t tile_count = dots.size() / kTileRows;
  for (std::size_t t = 0; t < tile_count; ++t) {
    const float* tile = tiles.data() + t * length * kTileRows;
    Lanes low = {};
    Lanes high = {};
    for (std::size_t i = 0; i < length; ++i) {
      const float* column = tile + i * kTileRows;
      low += query[i] * load(column);
      high += query[i] * load(column + kLanes);
    }
    std::memcpy(dots.data() + t * kTileRows, &low, sizeof low);
    std::memcpy(dots.data() + t * kTileRows + kLanes, &high, sizeof high);
  }
}

float cosine_from_parts(float dot, float query_norm, float row_norm) {
  if (query_norm == 0.0f || row_norm == 0.0f) return 0.0f;
  return dot / (query_norm * row_norm);
}

}  // namespace pelmora::ai
