// Search of 100,000 stored unit vectors of 512 floats in a real file, limit 10,
// against two yardsticks on the same thread: a plain scan of the same bytes held
// in memory, and reading the blobs back from SQLite for every query. Prints
// both ratios (goals: store / plain <= 1.5, SQLite / store >= 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "ai/knowledge/vector_db.hpp"
#include "ai/knowledge/vector_encoding.hpp"
#include "utils/sqlite.hpp"
#include "run_recorder.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pelmora;
using namespace pelmora::ai;
using pelmora::bench::scratch_dir;

constexpr std::size_t kRows = 100'000;
constexpr std::size_t kLength = 512;
constexpr std::size_t kLimit = 10;

std::vector<float> unit_vector(std::mt19937& random) {
  std::normal_distribution<float> value(0.0f, 1.0f);
  std::vector<float> v(kLength);
  double sum = 0;
  for (float& x : v) {
    x = value(random);
    sum += static_cast<double>(x) * x;
  }
  for (float& x : v) x = static_cast<float>(x / std::sqrt(sum));
  return v;
}

void fail(const std::string& what) {
  std::cerr << what << "\n";
  std::exit(1);
}

// The file, written in one transaction through the store's own schema.
fs::path make_file() {
  fs::path path = scratch_dir() / "knowledge_base.db";
  if (!VectorDb::open(path)) fail("cannot create the store");
  auto connection = sqlite::Connection::open(path, std::chrono::milliseconds(5000));
  if (!connection) fail(connection.error());
  std::mt19937 random(42);
  auto written = connection->transaction([&]() -> Status<> {
    for (std::size_t i = 0; i < kRows; ++i) {
      PELMORA_TRY(auto insert, connection->prepare("INSERT INTO document_vectors VALUES (?1, ?2, ?3, 't')"));
      std::vector<float> v = unit_vector(random);
      if (auto bound = insert.bind_text(1, "doc-" + std::to_string(i)); !bound) return bound;
      if (auto bound = insert.bind_blob(2, encode_vector(v)); !bound) return bound;
      if (auto bound = insert.bind_int64(3, static_cast<std::int64_t>(kLength)); !bound) return bound;
      if (auto done = insert.run_to_end(); !done) return done;
    }
    return {};
  });
  if (!written) fail(written.error());
  return path;
}

struct Fixture {
  fs::path path = make_file();
  VectorDb store = [&] {
    auto db = VectorDb::open(path);
    if (!db) fail(db.error().text());
    return std::move(*db);
  }();
  // The same rows as bytes in memory, in table order.
  std::vector<std::string> ids;
  std::vector<std::byte> blobs;
  std::vector<float> query;

  Fixture() {
    auto connection = sqlite::Connection::open(path, std::chrono::milliseconds(5000));
    auto rows = connection->prepare("SELECT document_id, embedding, dimension FROM document_vectors");
    while (*rows->step() == sqlite::Step::Row) {
      ids.push_back(*rows->column_text(0));
      auto blob = *rows->column_blob(1);
      blobs.insert(blobs.end(), blob.begin(), blob.end());
    }
    std::mt19937 random(7);
    query = unit_vector(random);
  }
};

Fixture& fixture() {
  static Fixture* instance = new Fixture;
  return *instance;
}

struct Scored {
  float score;
  std::size_t row;
};

float plain_cosine(const float* q, const float* v, std::size_t n) {
  float dot = 0, qq = 0, ss = 0;
  for (std::size_t i = 0; i < n; ++i) {
    dot += q[i] * v[i];
    qq += q[i] * q[i];
    ss += v[i] * v[i];
  }
  return qq == 0 || ss == 0 ? 0.0f : dot / (std::sqrt(qq) * std::sqrt(ss));
}

std::vector<std::pair<std::string, float>> best(std::vector<Scored>& scored, const std::vector<std::string>& ids) {
  std::partial_sort(scored.begin(), scored.begin() + kLimit, scored.end(), [](const Scored& a, const Scored& b) {
    return a.score > b.score || (a.score == b.score && a.row < b.row);
  });
  std::vector<std::pair<std::string, float>> hits;
  for (std::size_t k = 0; k < kLimit; ++k) hits.emplace_back(ids[scored[k].row], scored[k].score);
  return hits;
}

void StoreSearch(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.store.search(f.query, kLimit));
}
BENCHMARK(StoreSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainScanInMemory(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<float> row(kLength);
  for (auto _ : state) {
    std::vector<Scored> scored(kRows);
    for (std::size_t r = 0; r < kRows; ++r) {
      std::memcpy(row.data(), f.blobs.data() + r * kLength * 4, kLength * 4);
      scored[r] = Scored{plain_cosine(f.query.data(), row.data(), kLength), r};
    }
    benchmark::DoNotOptimize(best(scored, f.ids));
  }
}
BENCHMARK(PlainScanInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScanFromSqlite(benchmark::State& state) {
  Fixture& f = fixture();
  auto connection = sqlite::Connection::open(f.path, std::chrono::milliseconds(5000));
  for (auto _ : state) {
    auto rows = connection->prepare("SELECT document_id, embedding, dimension FROM document_vectors");
    std::vector<std::string> ids;
    std::vector<Scored> scored;
    while (*rows->step() == sqlite::Step::Row) {
      ids.push_back(*rows->column_text(0));
      std::vector<float> v = decode_vector(*rows->column_blob(1), *rows->column_int64(2));
      scored.push_back(Scored{plain_cosine(f.query.data(), v.data(), v.size()), scored.size()});
    }
    benchmark::DoNotOptimize(best(scored, ids));
  }
}
BENCHMARK(ScanFromSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  const auto* store = runs.find("StoreSearch");
  const auto* plain = runs.find("PlainScanInMemory");
  const auto* sqlite = runs.find("ScanFromSqlite");
  if (store && plain)
    std::cout << "store / plain scan in memory: " << store->GetAdjustedRealTime() / plain->GetAdjustedRealTime()
              << " (goal <= 1.5)\n";
  if (store && sqlite)
    std::cout << "SQLite scan / store: " << sqlite->GetAdjustedRealTime() / store->GetAdjustedRealTime()
              << " (goal >= 2)\n";
  std::error_code ec;
  fs::remove_all(scratch_dir(), ec);
  return 0;
}
