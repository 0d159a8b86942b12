#pragma once
// The fallback embedder that needs no model: a histogram of the text's code
// points folded into `dimension` values, with three summary features in front.
// Vectors are not normalised.
#include <cstddef>
#include <string_view>
#include <vector>

namespace pelmora::ai {

class SimpleEmbedder {
 public:
  explicit SimpleEmbedder(std::size_t dimension) : dimension_(dimension) {}

  std::size_t dimension() const { return dimension_; }
  std::vector<float> embed(std::string_view text) const;

 private:
  std::size_t dimension_;
};

}  // namespace pelmora::ai
