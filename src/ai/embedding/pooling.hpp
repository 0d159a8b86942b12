#pragma once
// From the model's per-position outputs to one sentence vector.
#include <cstddef>
#include <span>
#include <vector>

namespace pelmora::ai {

// v[j] = (sum over i < positions of data[i × hidden + j]) ÷ positions; an index
// past the end of the data adds nothing.
std::vector<float> mean_pool(std::span<const float> data, std::size_t positions, std::size_t hidden);

// Divides every value by the vector's Euclidean length; leaves a vector whose
// sum of squares is not above 0 as it is.
void l2_normalize(std::vector<float>& vector);

}  // namespace pelmora::ai
