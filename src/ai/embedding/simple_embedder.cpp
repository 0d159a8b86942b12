#include "ai/embedding/simple_embedder.hpp"

#include <cmath>

#include "ai/embedding/code_points.hpp"

namespace pelmora::ai {

std::vector<float> SimpleEmbedder::embed(std::string_view text) const {
  std::vector<float> v(dimension_, 0.0f);
  if (dimension_ == 0) return v;
  std::size_t characters = 0;
  std::size_t spaces = 0;
  std::size_t punctuation = 0;
  for_each_code_point(text, [&](char32_t u) {
    ++characters;
    v[u % dimension_] += 1.0f;
    if (u == U' ') ++spaces;  // other white space does not count
    if (is_ascii_punctuation(u)) ++punctuation;
    return true;
  });
  if (characters == 0) return v;
  const auto count = static_cast<float>(characters);
  for (float& x : v) x /= count;

  // The features overwrite whatever the histogram put at positions 0 to 2.
  if (dimension_ >= 11) {
    v[0] = std::log(static_cast<float>(text.size())) / 10.0f;
    v[1] = static_cast<float>(spaces) / count;
    v[2] = static_cast<float>(punctuation) / count;
  }
  return v;
}

}  // namespace pelmora::ai
