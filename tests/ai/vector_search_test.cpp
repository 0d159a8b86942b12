/*
 * Checks similarity search against a plain cosine loop, which supplies the scores that are not
 * simple constants. One test runs a table of cases, each on a fresh database file whose rows are
 * planted with raw SQL, so that blobs, dimensions and ids of the wrong form can be stored too. The
 * other fills a VectorBlock directly with random vectors and compares bit for bit. The order and
 * rounding of the float operations in the plain loop are therefore part of the contract: changing
 * them there or in the kernel alone can break the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ai/knowledge/vector_block.hpp"
#include "ai/knowledge/vector_db.hpp"
#include "support/sqlite_peek.hpp"
#include "support/temp_home.hpp"

namespace pelmora::ai {
namespace {

namespace fs = std::filesystem;
using pelmora::testing::exec_sql;
using pelmora::testing::TempHome;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The score as the plain loop computes it: f32 sums in index order.
float plain_score(const std::vector<float>& query, const std::vector<float>& stored) {
  if (query.empty() || query.size() != stored.size()) return 0.0f;
  float dot = 0.0f, qq = 0.0f, ss = 0.0f;
  for (std::size_t i = 0; i < query.size(); ++i) {
    // Each product is rounded to float in its own statement before it is added. A fused
    // multiply-add rounds once instead of twice and could change the last bits of the sum.
    float product = query[i] * stored[i];
    dot += product;
    float q2 = query[i] * query[i];
    qq += q2;
    float s2 = stored[i] * stored[i];
    ss += s2;
  }
  // A zero norm would lead to 0/0 and a NaN, so an all-zero vector scores 0. A NaN sum does not
  // equal 0 and carries through to the result.
  if (qq == 0.0f || ss == 0.0f) return 0.0f;
  // Two roots are multiplied, instead of taking one root of qq * ss, because the two forms can
  // round differently.
  return dot / (std::sqrt(qq) * std::sqrt(ss));
}

// Writes a SQL blob literal with the lowest byte of each float first: {1, 0} becomes
// X'0000803F00000000'.
std::string blob_literal(const std::vector<float>& vector) {
  std::string hex = "X'";
  char byte[3];
  for (float x : vector) {
    auto bits = std::bit_cast<std::uint32_t>(x);
    for (int k = 0; k < 4; ++k) {
      std::snprintf(byte, sizeof byte, "%02X", (bits >> (8 * k)) & 0xff);
      hex += byte;
    }
  }
  return hex + "'";
}

// The dimension always matches the vector here; cases that need a wrong one spell out their own
// INSERT. The closing semicolon lets several rows be joined into one script. The id is pasted
// between quotes, so it must not contain one.
std::string row(const std::string& id, const std::vector<float>& vector) {
  return "INSERT INTO document_vectors VALUES ('" + id + "', " + blob_literal(vector) + ", " +
         std::to_string(vector.size()) + ", 't');";
}

struct Hit {
  std::string id;
  float score;
};

struct SearchCase {
  const char* name;
  std::string rows;  // SQL run on the file before the search
  std::vector<float> query;
  std::size_t limit;
  std::vector<Hit> expected;     // when the search succeeds
  // When this is set the search must fail, and expected is not looked at.
  std::optional<std::string> error;  // the whole error text otherwise
};

// Unlike ==, this tells 0.0 from -0.0 and lets any NaN match any other, whatever their payloads.
bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

TEST(VectorSearch, CasesFromTheFile) {
  const std::vector<float> x = {1, 0, 0};
  const std::vector<float> y = {0, 1, 0};
  const std::vector<float> xy = {1, 1, 0};
  const std::vector<float> minus_x = {-1, 0, 0};
  std::vector<float> wide(512, 0.5f);
  std::vector<float> narrow(384, 0.5f);
  std::vector<float> minus_narrow(384, -0.5f);
  std::vector<float> nan_row = {kNaN, 1, 0};
  // 1/√2 as the loop rounds it: the dot product is 1 and the squared norms are 1 and 2.
  const float half = plain_score(x, xy);

  // A blob decodes to at most dimension floats and at most the whole floats it holds. 13 bytes
  // with dimension 4 give 3 floats, which do not fit a query of 4 and score 0; 12 bytes with
  // dimension 9 give 3, which fit a query of 3. One unreadable row fails the whole search, even
  // with limit 0, as the 2.5 case shows. 2147483648 is one more than the largest signed 32-bit
  // integer.
  const std::vector<SearchCase> cases = {
      {"empty table", "", x, 10, {}, {}},
      {"empty query scores every row 0 in table order", row("a", x) + row("b", y), {}, 10, {{"a", 0}, {"b", 0}}, {}},
      {"384 against 512 scores 0, above a negative score",
       row("neg", minus_narrow) + row("wide", wide) + row("pos", narrow), narrow, 10,
       {{"pos", plain_score(narrow, narrow)}, {"wide", 0}, {"neg", plain_score(narrow, minus_narrow)}}, {}},
      {"all-zero stored vector scores 0", row("zero", {0, 0, 0}) + row("x", x), x, 10, {{"x", 1}, {"zero", 0}}, {}},
      {"all-zero query scores 0", row("x", x), {0, 0, 0}, 10, {{"x", 0}}, {}},
      {"equal scores keep table order", row("b", xy) + row("a", xy) + row("c", x), x, 10,
       {{"c", 1}, {"b", half}, {"a", half}}, {}},
      {"limit 0", row("a", x), x, 0, {}, {}},
      {"limit cuts after sorting", row("low", y) + row("high", x) + row("mid", xy), x, 2,
       {{"high", 1}, {"mid", half}}, {}},
      {"limit past the end gives every row", row("a", x) + row("b", y), x, 99, {{"a", 1}, {"b", 0}}, {}},
      {"short blob decodes its whole floats only",
       "INSERT INTO document_vectors VALUES ('short', X'0000803F000000000000000000', 4, 't');" + row("x4", {1, 0, 0, 0}),
       {1, 0, 0, 0}, 10, {{"x4", 1}, {"short", 0}}, {}},
      {"short blob scores against a query of its decoded length",
       "INSERT INTO document_vectors VALUES ('short', X'0000803F0000000000000000', 9, 't');", x, 10, {{"short", 1}}, {}},
      {"blob longer than dimension decodes dimension floats",
       "INSERT INTO document_vectors VALUES ('long', " + blob_literal({1, 0, 0, 7}) + ", 3, 't');", x, 10,
       {{"long", 1}}, {}},
      {"negative dimension scores 0",
       "INSERT INTO document_vectors VALUES ('neg', " + blob_literal(x) + ", -3, 't');" + row("x", x), x, 10,
       {{"x", 1}, {"neg", 0}}, {}},
      {"dimension beyond 32 bits fails the search",
       row("x", x) + "INSERT INTO document_vectors VALUES ('big', " + blob_literal(x) + ", 2147483648, 't');", x, 10,
       {}, "向量搜索失败: dimension 2147483648 does not fit in a 32-bit integer"},
      {"dimension that is not an integer fails the search",
       "INSERT INTO document_vectors VALUES ('real', " + blob_literal(x) + ", 2.5, 't');", x, 0, {},
       "向量搜索失败: column 2 does not hold an integer"},
      {"text embedding fails the search", "INSERT INTO document_vectors VALUES ('text', 'abc', 3, 't');", x, 10, {},
       "向量搜索失败: column 1 does not hold a blob"},
      {"document id that is not text fails the search",
       "INSERT INTO document_vectors VALUES (NULL, " + blob_literal(x) + ", 3, 't');", x, 10, {},
       "向量搜索失败: column 0 does not hold text"},
      {"a vector without a document row is still scored",
       row("orphan", x) + "INSERT INTO documents VALUES ('other', 'n', 'c', 'x', 't');", x, 10, {{"orphan", 1}}, {}},
      {"NaN ranks below every number, in table order",
       row("nan1", nan_row) + row("neg", minus_x) + row("nan2", nan_row) + row("pos", x), x, 10,
       {{"pos", 1}, {"neg", -1}, {"nan1", kNaN}, {"nan2", kNaN}}, {}},
  };

  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each case keeps rows from carrying over to the next.
    TempHome home;
    fs::path path = home.dir() / "kb.db";
    auto db = VectorDb::open(path);
    ASSERT_TRUE(db.ok());
    // The rows go into the file by its path, after the store was opened, so the search has to pick
    // them up from there.
    if (!c.rows.empty()) exec_sql(path, c.rows);
    auto hits = db->search(c.query, c.limit);
    if (c.error) {
      ASSERT_FALSE(hits.ok());
      EXPECT_EQ(hits.error().text(), *c.error);
      // A failed search has no hits, so the checks below must not run.
      continue;
    }
    ASSERT_TRUE(hits.ok()) << hits.error().text();
    ASSERT_EQ(hits->size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ((*hits)[i].document_id, c.expected[i].id) << "hit " << i;
      // Compared by bits because NaN is an expected score and would never pass an equality check.
      EXPECT_TRUE(same_bits((*hits)[i].score, c.expected[i].score))
          << "hit " << i << ": " << (*hits)[i].score << " vs " << c.expected[i].score;
    }
  }
}

// The tiled kernel against the plain loop, bit for bit: lengths that fill no
// whole vector register, partial tiles, and rows moved by removals.
TEST(VectorSearch, TiledScoresEqualThePlainLoopBitForBit) {
  // A fixed seed makes a failure repeatable with the same standard library; the standard does not
  // fix the sequence normal_distribution gives, so another library may draw other values.
  std::mt19937 random(20250301);
  std::normal_distribution<float> value(0.0f, 1.0f);
  auto random_vector = [&](std::size_t length) {
    std::vector<float> v(length);
    for (float& x : v) x = value(random) * 3.0f;
    return v;
  };
  for (std::size_t length : {1u, 3u, 7u, 8u, 9u, 17u, 383u, 512u}) {
    for (std::size_t count : {1u, 7u, 8u, 9u, 23u}) {
      SCOPED_TRACE("length " + std::to_string(length) + ", rows " + std::to_string(count));
      VectorBlock block;
      std::vector<std::pair<std::string, std::vector<float>>> stored;
      for (std::size_t i = 0; i < count; ++i) {
        stored.emplace_back("r" + std::to_string(i), random_vector(length));
        // The ids are new here, so replace() also serves as the insert.
        block.replace(stored.back().first, stored.back().second);
      }
      // This row has one value too many for the query. It must still come back as a hit, which is
      // why stored.size() + 1 are expected below, and must leave the scores of the others
      // unchanged.
      block.replace("other length", random_vector(length + 1));
      // Counts 7, 8, 9 and 23 shrink to 6, 7, 8 and 22 rows of the query's length. A single row
      // has no index 1 to remove.
      if (count > 2) {  // a removal moves the last row of the tiles into the gap
        block.remove(stored[1].first);
        stored.erase(stored.begin() + 1);
      }
      std::vector<float> query = random_vector(length);
      // The limit is far above the largest number of rows, so none is cut off.
      auto hits = block.search(query, 1000);
      ASSERT_TRUE(hits.ok());
      ASSERT_EQ(hits->size(), stored.size() + 1);
      for (const auto& [id, vector] : stored) {
        // Looked up by id, because hits come in ranking order and not in the order of stored.
        auto hit = std::find_if(hits->begin(), hits->end(), [&, wanted = id](const VectorHit& h) { return h.document_id == wanted; });
        ASSERT_NE(hit, hits->end()) << id;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(hit->score), std::bit_cast<std::uint32_t>(plain_score(query, vector)))
            << id << ": " << hit->score << " vs " << plain_score(query, vector);
      }
    }
  }
}

}  // namespace
}  // namespace pelmora::ai
