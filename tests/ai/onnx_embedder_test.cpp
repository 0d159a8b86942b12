/*
 * Checks the ONNX embedder on models made for the tests: token ids and vectors against precomputed
 * ones, the choice of the model's output, and the errors of failed loads and runs. Models that
 * should load go through one helper, after which a text is embedded and its vector or error is
 * examined. The load-failure test changes a single temporary folder step by step, so its checks
 * depend on their order. Two further tests cover a runtime that lacks the wanted API version and
 * the embedder's use inside the general wrapper.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/embedding/embedder.hpp"
#include "ai/embedding/onnx_embedder.hpp"
#include "ai/embedding/onnx_runtime.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"

namespace pelmora::ai {
namespace {

namespace fs = std::filesystem;
using pelmora::testing::TempHome;
using pelmora::testing::write_file;

// Made at build time by tests/models/make_bert_models.py.
const fs::path kModels = PELMORA_TEST_MODELS_DIR;

// For folders that are expected to load; the failure tests call OnnxEmbedder::open themselves so
// that they can inspect the error.
OnnxEmbedder open_model(const std::string& folder) {
  auto embedder = OnnxEmbedder::open(kModels / folder);
  EXPECT_TRUE(embedder.ok()) << (embedder.ok() ? "" : embedder.error().text());
  return std::move(*embedder);
}

// If embed succeeds after all, the check fails and an empty string is returned, so no error is
// read from a result that has none.
std::string embed_error(OnnxEmbedder& embedder, const std::string& text) {
  auto v = embedder.embed(text);
  EXPECT_FALSE(v.ok());
  return v.ok() ? "" : v.error().text();
}

// Euclidean length, summed in double so that adding many squares brings in little rounding of its
// own beside the 1e-5 tolerance used by the callers.
float norm(const std::vector<float>& v) {
  double sum = 0;
  for (float x : v) sum += static_cast<double>(x) * x;
  return static_cast<float>(std::sqrt(sum));
}

// The golden ids and vectors come from the same network computed in numpy.
TEST(OnnxEmbedder, VectorsMatchTheReferenceComputation) {
  std::ifstream file(kModels / "golden.json");
  auto golden = nlohmann::json::parse(file);
  OnnxEmbedder embedder = open_model("bert");
  // An empty list would let the loop pass without checking anything.
  ASSERT_FALSE(golden.empty());
  for (const auto& c : golden) {
    const std::string text = c["text"];
    SCOPED_TRACE(text.substr(0, 40));
    // The ids must match exactly and are compared before the vector, so a tokenizer difference can
    // be told from a numeric one. The vector gets a tolerance because two implementations round
    // differently.
    EXPECT_EQ(embedder.tokenizer().encode(text), c["ids"].get<std::vector<std::int64_t>>());
    auto v = embedder.embed(text);
    ASSERT_TRUE(v.ok()) << v.error().text();
    auto expected = c["vector"].get<std::vector<double>>();
    ASSERT_EQ(v->size(), expected.size());
    for (std::size_t j = 0; j < expected.size(); ++j) EXPECT_NEAR((*v)[j], expected[j], 1e-4) << "value " << j;
    EXPECT_NEAR(norm(*v), 1.0f, 1e-5f);
  }
}

TEST(OnnxEmbedder, EmptyTextIsClsAndSepAlone) {
  OnnxEmbedder embedder = open_model("bert");
  // Two ids remain even without any words, so the model still has input and gives a vector of the
  // usual 24 values.
  EXPECT_EQ(embedder.tokenizer().encode("").size(), 2u);
  auto v = embedder.embed("");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->size(), 24u);
  EXPECT_NEAR(norm(*v), 1.0f, 1e-5f);
}

TEST(OnnxEmbedder, OutputsByNameShapeAndType) {
  OnnxEmbedder bert = open_model("bert");
  OnnxEmbedder only_output = open_model("only-output");
  auto a = bert.embed("hello world");
  auto b = only_output.embed("hello world");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b) << "\"output\" serves when \"last_hidden_state\" is missing";

  OnnxEmbedder wide = open_model("wide-384");
  auto w = wide.embed("hello world");
  ASSERT_TRUE(w.ok());
  // The length follows the model: 384 values here against 24 for "bert", from the same embedder
  // class.
  EXPECT_EQ(w->size(), 384u);
  EXPECT_NEAR(norm(*w), 1.0f, 1e-5f);

  // This model and the next one open without error; an unusable output is reported only when a
  // text is embedded.
  OnnxEmbedder unnamed = open_model("no-known-output");
  EXPECT_EQ(embed_error(unnamed, "hello"), "Inference failed: No output tensor found");
  OnnxEmbedder integers = open_model("int64-output");
  // 7 is the number ONNX gives to the int64 element type.
  EXPECT_EQ(embed_error(integers, "hello"),
            "Inference failed: Failed to extract tensor: the output holds elements of type 7, not float32");
  // The embedder stays usable after a failure.
  EXPECT_EQ(embed_error(unnamed, "world"), "Inference failed: No output tensor found");
}

TEST(OnnxEmbedder, ModelAndVocabularyFailures) {
  TempHome home;
  // The folder starts with a vocabulary and no model. Each later step changes its files so that a
  // different error comes up.
  fs::path folder = home.dir() / "bge-small-zh";
  fs::create_directories(folder);
  fs::copy_file(kModels / "bert" / "vocab.txt", folder / "vocab.txt");

  auto missing = OnnxEmbedder::open(folder);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(),
            "Model loading failed: Failed to load model: " + (folder / "model.onnx").string() +
                ": No such file or directory");

  write_file(folder / "model.onnx", "not a model");
  auto garbage = OnnxEmbedder::open(folder);
  ASSERT_FALSE(garbage.ok());
  EXPECT_EQ(garbage.error().kind, EmbeddingError::Kind::LoadModel);
  // Only the kind and the start of the text are fixed; what follows the prefix is printed on a
  // mismatch but not compared.
  EXPECT_EQ(garbage.error().text().rfind("Model loading failed: Failed to load model: ", 0), 0u)
      << garbage.error().text();

  // The model loads first; then the vocabulary is read.
  fs::copy_file(kModels / "bert" / "model.onnx", folder / "model.onnx", fs::copy_options::overwrite_existing);
  // Replaces the copied vocabulary with one that lacks [MASK]. The model is valid by now, so the
  // tokenizer's error is the one that surfaces.
  write_file(folder / "vocab.txt", "[PAD]\n[UNK]\n[CLS]\n[SEP]\nhello\n");
  auto no_mask = OnnxEmbedder::open(folder);
  ASSERT_FALSE(no_mask.ok());
  EXPECT_EQ(no_mask.error().text(), "Tokenizer loading failed: Failed to load vocab: special token [MASK] is missing");
  fs::remove(folder / "vocab.txt");
  auto no_vocab = OnnxEmbedder::open(folder);
  ASSERT_FALSE(no_vocab.ok());
  EXPECT_EQ(no_vocab.error().text(), "Tokenizer loading failed: Failed to load vocab: " +
                                         (folder / "vocab.txt").string() + ": No such file or directory");
}

TEST(OnnxEmbedder, ARuntimeWithoutOurApiVersionIsNamed) {
  // A hand-made base takes the place of the installed runtime. ONNX Runtime answers null for an
  // API version it does not support, and this one does so for every version; its "0.9.0" must then
  // appear in the error.
  static const OrtApiBase base = {
      [](uint32_t) noexcept -> const OrtApi* { return nullptr; },
      []() noexcept -> const char* { return "0.9.0"; },
  };
  auto api = request_api(base, ORT_API_VERSION);
  ASSERT_FALSE(api.ok());
  EXPECT_EQ(api.error(), "ONNX Runtime 0.9.0 does not provide API version " + std::to_string(ORT_API_VERSION));
  EXPECT_TRUE(onnx_api().ok()) << "the installed runtime offers it";
}

TEST(OnnxEmbedder, TheEmbedderRunsItUnderItsLock) {
  Embedder embedder(open_model("bert"));
  EXPECT_TRUE(embedder.is_onnx());
  auto v = embedder.embed("hello world");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->size(), 24u);
}

}  // namespace
}  // namespace pelmora::ai
