#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ai/embedding/embedder.hpp"
#include "ai/embedding/simple_embedder.hpp"

namespace pelmora::ai {
namespace {

struct SimpleCase {
  const char* name;
  std::string text;
  std::map<std::size_t, float> nonzero;  // every other value is 0
};

TEST(SimpleEmbedder, HistogramAndFeaturesAreExactFloats) {
  const float third = 1.0f / 3.0f;
  const std::vector<SimpleCase> cases = {
      {"empty text", "", {}},
      {"abc", "abc", {{97, third}, {98, third}, {99, third}, {0, std::log(3.0f) / 10.0f}}},
      // U+4E2D lands on 45, U+6587 on 263; six UTF-8 bytes.
      {"two ideographs", "中文", {{45, 0.5f}, {263, 0.5f}, {0, std::log(6.0f) / 10.0f}}},
      {"three spaces", "   ", {{32, 1.0f}, {0, std::log(3.0f) / 10.0f}, {1, 1.0f}}},
      {"letter and ASCII punctuation", "a!", {{97, 0.5f}, {33, 0.5f}, {2, 0.5f}, {0, std::log(2.0f) / 10.0f}}},
      // U+0180 falls on position 0, which the length feature overwrites: its share is lost.
      {"code point on position 0", "\u0180", {{0, std::log(2.0f) / 10.0f}}},
      // Only U+0020 counts as a space.
      {"a tab", "a\t", {{97, 0.5f}, {9, 0.5f}, {0, std::log(2.0f) / 10.0f}}},
      // The full-width comma U+FF0C is not ASCII punctuation; it lands on 12.
      {"full-width comma", "a，", {{97, 0.5f}, {12, 0.5f}, {0, std::log(4.0f) / 10.0f}}},
  };
  SimpleEmbedder embedder(384);
  for (const SimpleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> v = embedder.embed(c.text);
    ASSERT_EQ(v.size(), 384u);
    for (std::size_t j = 0; j < v.size(); ++j) {
      float expected = c.nonzero.contains(j) ? c.nonzero.at(j) : 0.0f;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(v[j]), std::bit_cast<std::uint32_t>(expected))
          << "position " << j << ": " << v[j] << " vs " << expected;
    }
  }
  EXPECT_NEAR(embedder.embed("abc")[0], 0.10986f, 1e-5f);
}

TEST(SimpleEmbedder, TheEmbedderUsesItWithoutAModel) {
  Embedder embedder(SimpleEmbedder(384));
  EXPECT_FALSE(embedder.is_onnx());
  auto v = embedder.embed("a!");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*v, SimpleEmbedder(384).embed("a!"));
}

}  // namespace
}  // namespace pelmora::ai
