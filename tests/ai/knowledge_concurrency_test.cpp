// Runs under ThreadSanitizer in `make test`: embeddings and store operations
// from many threads at once, on one store and on a second connection to its file.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/embedding/embedder.hpp"
#include "ai/knowledge/vector_db.hpp"
#include "support/sqlite_peek.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/system/clock.hpp"

namespace pelmora::ai {
namespace {

namespace fs = std::filesystem;

// Three writers, one thread on the second connection and three searchers run together, and the row
// count at the end shows that no write was lost or doubled.
TEST(KnowledgeConcurrency, EmbedsSearchesAndWritesInterleaveSafely) {
  install_clock(Clock{});
  pelmora::testing::TempHome home;
  fs::path path = home.dir() / "knowledge_base.db";
  auto opened = VectorDb::open(path);
  ASSERT_TRUE(opened.ok());
  VectorDb db = *opened;  // copies share one connection
  auto other = VectorDb::open(path);
  ASSERT_TRUE(other.ok());
  auto model = OnnxEmbedder::open(fs::path(PELMORA_TEST_MODELS_DIR) / "bert");
  ASSERT_TRUE(model.ok());
  auto onnx = std::make_shared<Embedder>(std::move(*model));
  auto simple = std::make_shared<Embedder>(SimpleEmbedder(384));

  std::atomic<int> failures{0};
  // Workers only add to an atomic counter. The total is checked once, on the main thread, after
  // the joins.
  auto expect_ok = [&](bool ok) {
    if (!ok) ++failures;
  };
  // Each ASSERT that can return early stands before the first thread starts or after the joins,
  // since destroying a joinable std::thread terminates the program.
  std::vector<std::thread> threads;
  for (int w = 0; w < 3; ++w) {
    // w is copied because the loop variable changes while the thread runs. The captured references
    // stay valid because the threads are joined before the locals go away.
    threads.emplace_back([&, w] {
      VectorDb mine = db;
      for (int k = 0; k < 8; ++k) {
        std::string id = "w" + std::to_string(w) + "-" + std::to_string(k);
        auto v = onnx->embed("hello world " + id);
        expect_ok(v.ok());
        if (!v.ok()) continue;
        Document document{id, id + ".txt", "c", "hello world", "2025-03-01T08:15:30+00:00"};
        expect_ok(mine.save_document_with_vector(document, *v).ok());
        // k = 0, 3 and 6 are deleted again, so each writer leaves 5 of its 8 documents.
        if (k % 3 == 0) expect_ok(mine.delete_document_with_vector(id).ok());
      }
    });
  }
  threads.emplace_back([&] {
    for (int k = 0; k < 8; ++k) expect_ok(other->save_vector("simple-" + std::to_string(k), *simple->embed("abc")).ok());
  });
  for (int s = 0; s < 3; ++s) {
    threads.emplace_back([&] {
      for (int k = 0; k < 12; ++k) {
        auto query = onnx->embed("hello");
        expect_ok(query.ok());
        if (!query.ok()) continue;
        auto hits = db.search(*query, 5);
        // Only the upper bound can be checked, as the number of rows present depends on the
        // interleaving.
        expect_ok(hits.ok() && hits->size() <= 5);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);

  // Afterwards the store answers what the file holds: 3 × 5 kept ONNX vectors, 8 simple ones.
  auto query = onnx->embed("hello");
  ASSERT_TRUE(query.ok());
  auto hits = db.search(*query, 100);
  ASSERT_TRUE(hits.ok());
  // The 384-value simple vectors differ in length from the query but still come back as hits with
  // score 0, so 15 + 8 = 23.
  EXPECT_EQ(hits->size(), 23u);
  EXPECT_EQ(pelmora::testing::query_rows(path, "SELECT count(*) FROM document_vectors"),
            (std::vector<std::vector<std::string>>{{"23"}}));
}

}  // namespace
}  // namespace pelmora::ai
