#include "ai/knowledge/cosine_kernel.hpp"

#include <cstring>

namespace pelmora::ai {
namespace {

// Eight floats that the compiler keeps in vector registers.
using Lanes = float __attribute__((vector_size(kTileRows * sizeof(float))));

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
    Lanes sum = {};
    for (std::size_t i = 0; i < length; ++i) {
      Lanes column;
      std::memcpy(&column, tile + i * kTileRows, sizeof column);
      sum += query[i] * column;
    }
    std::memcpy(dots.data() + t * kTileRows, &sum, sizeof sum);
  }
}

float cosine_from_parts(float dot, float query_norm, float row_norm) {
  if (query_norm == 0.0f || row_norm == 0.0f) return 0.0f;
  return dot / (query_norm * row_norm);
}

}  // namespace pelmora::ai
