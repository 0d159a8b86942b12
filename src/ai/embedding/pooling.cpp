/*
 * Averages a row-by-row matrix into one vector and scales a vector to length 1.
 */
#include "ai/embedding/pooling.hpp"

#include <cmath>

namespace pelmora::ai {

std::vector<float> mean_pool(std::span<const float> data, std::size_t positions, std::size_t hidden) {
  std::vector<float> v(hidden, 0.0f);
  for (std::size_t i = 0; i < positions; ++i) {
    for (std::size_t j = 0; j < hidden; ++j) {
      std::size_t index = i * hidden + j;
      // Positions past the end of data add nothing.
      if (index < data.size()) v[j] += data[index];
    }
  }
  const auto count = static_cast<float>(positions);
  for (float& x : v) x /= count;
  return v;
}

void l2_normalize(std::vector<float>& vector) {
  float sum = 0.0f;
  for (float x : vector) sum += x * x;
  // A zero or NaN sum leaves the vector as it is; {3, 4} has length 5 and becomes {0.6, 0.8}.
  if (!(sum > 0.0f)) return;
  const float length = std::sqrt(sum);
  for (float& x : vector) x /= length;
}

}  // namespace pelmora::ai
