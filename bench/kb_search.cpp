// Search of 100,000 stored unit vectors of 512 floats in a real file, limit 10,
// against yardsticks on the same thread:
//   - one read of the same bytes from memory, the single-thread memory bandwidth
//     (goal: store / read <= 1.5);
//   - faiss IndexFlatIP (Debian's python3-faiss, one thread) on the same vectors
//     and query, in a child process of this run (goal: store / faiss <= 1);
//   - a plain scan of the same bytes held in memory (goal: store / plain <= 1.5);
//   - reading the blobs back from SQLite for every query (goal: SQLite / store >= 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "ai/knowledge/vector_db.hpp"
#include "ai/knowledge/vector_encoding.hpp"
#include "run_recorder.hpp"
#include "scratch_dir.hpp"
#include "utils/files/sqlite.hpp"
#include "utils/system/process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pelmora;
using namespace pelmora::ai;
using pelmora::bench::scratch_dir;

// Ranks the same stored rows against one query through the store, through a plain scan in memory
// and through a scan that steps over SQLite, and also times a bare read of the bytes. They share
// one Fixture, built on first use from fixed seeds, so each side sees the same data. main starts
// the faiss child only after the benchmarks are done, so the two never compete for memory, then
// prints the quotients and deletes the scratch folder that holds the database.
constexpr std::size_t kRows = 100'000;
// At 4 bytes a float a row takes 2,048 bytes, and all rows together 204,800,000.
constexpr std::size_t kLength = 512;
constexpr std::size_t kLimit = 10;

// Draws normally distributed components, which spreads the directions evenly, then divides by the
// length: {3, 4} has the sum 25 and becomes {0.6, 0.8}. The sum is kept in double to limit
// rounding over 512 terms.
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
  // The temporary store creates the tables and is gone again before the connection below opens the
  // file.
  if (!VectorDb::open(path)) fail("cannot create the store");
  auto connection = sqlite::Connection::open(path, std::chrono::milliseconds(5000));
  if (!connection) fail(connection.error());
  std::mt19937 random(42);
  // One transaction means one commit instead of 100,000. A failed bind or step leaves the lambda
  // with its error, which reaches fail below.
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

// Members are initialised in declaration order, and that order matters: path writes the file,
// store opens it, and only then does the constructor body read the rows back. With store above
// path, it would open a path not yet set.
struct Fixture {
  fs::path path = make_file();
  VectorDb store = [&] {
    auto db = VectorDb::open(path);
    if (!db) fail(db.error().text());
    return std::move(*db);
  }();
  // The same rows as bytes in memory, in table order.
  std::vector<std::string> ids;
  // Rows lie end to end without separators, so row r starts at byte r * 2,048; this holds only
  // while every row has kLength floats.
  std::vector<std::byte> blobs;
  std::vector<float> query;

  Fixture() {
    auto connection = sqlite::Connection::open(path, std::chrono::milliseconds(5000));
    auto rows = connection->prepare("SELECT document_id, embedding, dimension FROM document_vectors");
    while (*rows->step() == sqlite::Step::Row) {
      // Ids and bytes grow in the same step, so ids[r] names the row at position r in blobs.
      ids.push_back(*rows->column_text(0));
      auto blob = *rows->column_blob(1);
      blobs.insert(blobs.end(), blob.begin(), blob.end());
    }
    // A seed other than make_file's: with 42 the query would equal the first stored vector.
    std::mt19937 random(7);
    query = unit_vector(random);
  }
};

// The benchmarks call this before their loops, so whichever runs first pays for building the file
// outside its timing.
Fixture& fixture() {
  static Fixture* instance = new Fixture;
  return *instance;
}

// row is the position in table order; it both breaks ties and leads back to the id.
struct Scored {
  float score;
  std::size_t row;
};

// Gathers the dot product and both squared lengths in one pass. For q = {1, 0} and v = {3, 4}
// these are 3, 1 and 25, so the result is 3 / (1 * 5) = 0.6. A zero vector scores 0 instead of
// dividing by zero.
float plain_cosine(const float* q, const float* v, std::size_t n) {
  float dot = 0, qq = 0, ss = 0;
  for (std::size_t i = 0; i < n; ++i) {
    dot += q[i] * v[i];
    qq += q[i] * q[i];
    ss += v[i] * v[i];
  }
  return qq == 0 || ss == 0 ? 0.0f : dot / (std::sqrt(qq) * std::sqrt(ss));
}

// Sorts only the first kLimit places, reordering the caller's vector, and needs at least that many
// entries. Equal scores go to the earlier row, so the order is the same in every run.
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
      // The bytes are copied into a float buffer because blobs holds std::byte, and memcpy is the
      // well-defined way to read them as floats.
      std::memcpy(row.data(), f.blobs.data() + r * kLength * 4, kLength * 4);
      scored[r] = Scored{plain_cosine(f.query.data(), row.data(), kLength), r};
    }
    benchmark::DoNotOptimize(best(scored, f.ids));
  }
}
BENCHMARK(PlainScanInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every byte of the rows read once: sums in several registers, so the loop waits
// on memory alone.
void MemoryReadOfTheSameBytes(benchmark::State& state) {
  using Lanes = float __attribute__((vector_size(16)));
  constexpr std::size_t kAccumulators = 8;
  Fixture& f = fixture();
  const std::size_t groups = f.blobs.size() / sizeof(Lanes);
  for (auto _ : state) {
    Lanes sums[kAccumulators] = {};
    // Each step takes 8 groups of 16 bytes. The rows make 12,800,000 groups, a multiple of 8, so
    // no tail is left unread.
    for (std::size_t g = 0; g + kAccumulators <= groups; g += kAccumulators) {
      for (std::size_t k = 0; k < kAccumulators; ++k) {
        Lanes lanes;
        std::memcpy(&lanes, f.blobs.data() + (g + k) * sizeof(Lanes), sizeof lanes);
        sums[k] += lanes;
      }
    }
    // Folding all the sums into the one value that is kept stops the compiler from dropping the
    // reads behind the others.
    for (std::size_t k = 1; k < kAccumulators; ++k) sums[0] += sums[k];
    benchmark::DoNotOptimize(sums[0]);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.blobs.size()));
}
BENCHMARK(MemoryReadOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScanFromSqlite(benchmark::State& state) {
  Fixture& f = fixture();
  auto connection = sqlite::Connection::open(f.path, std::chrono::milliseconds(5000));
  for (auto _ : state) {
    // Prepared anew in each iteration while the connection stays open, so a query pays for its
    // statement and a full pass over the table.
    auto rows = connection->prepare("SELECT document_id, embedding, dimension FROM document_vectors");
    std::vector<std::string> ids;
    std::vector<Scored> scored;
    while (*rows->step() == sqlite::Step::Row) {
      ids.push_back(*rows->column_text(0));
      std::vector<float> v = decode_vector(*rows->column_blob(1), *rows->column_int64(2));
      // scored.size() is read before the new entry is added, so it is this row's index, 0 for the
      // first.
      scored.push_back(Scored{plain_cosine(f.query.data(), v.data(), v.size()), scored.size()});
    }
    benchmark::DoNotOptimize(best(scored, ids));
  }
}
BENCHMARK(ScanFromSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The median time of one faiss search in milliseconds; 0 when faiss is missing or fails.
double faiss_search_ms() {
  Fixture& f = fixture();
  const fs::path vectors = scratch_dir() / "vectors.f32";
  const fs::path query = scratch_dir() / "query.f32";
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the child process starts.
  std::ofstream(vectors, std::ios::binary)
      .write(reinterpret_cast<const char*>(f.blobs.data()), static_cast<std::streamsize>(f.blobs.size()));
  const std::vector<std::byte> query_bytes = encode_vector(f.query);
  std::ofstream(query, std::ios::binary)
      .write(reinterpret_cast<const char*>(query_bytes.data()), static_cast<std::streamsize>(query_bytes.size()));
  auto ran = run_process(ProcessSpec{"/usr/bin/python3",
                                     {PELMORA_BENCH_FAISS_SCRIPT, vectors.string(), query.string(),
                                      std::to_string(kLength), std::to_string(kLimit), "50"},
                                     std::nullopt,
                                     {}});
  // This copy is as large as all the rows, so it goes at once; the small query file stays until
  // main clears the folder.
  fs::remove(vectors);
  // Without a result there is only the launch error to show; with one, the child's own error
  // output tells more.
  if (!ran || !ran->success()) {
    std::cerr << "faiss yardstick failed: " << (ran ? ran->err : ran.error()) << "\n";
    return 0;
  }
  // rfind with position 0 tests only the start of the output. A missing faiss is thus told apart
  // from a failed run.
  if (ran->out.rfind("unavailable", 0) == 0) {
    std::cerr << "faiss yardstick: python3-faiss is not installed\n";
    return 0;
  }
  // Text that does not begin with a number gives 0, which main treats as no measurement.
  return std::strtod(ran->out.c_str(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  // A benchmark that did not run, for instance because of a filter, gives null here, and the lines
  // that need it are left out.
  const auto* store = runs.find("StoreSearch");
  const auto* plain = runs.find("PlainScanInMemory");
  const auto* sqlite = runs.find("ScanFromSqlite");
  const auto* read = runs.find("MemoryReadOfTheSameBytes");
  if (store && read)
    std::cout << "store / one read of the same bytes: " << store->GetAdjustedRealTime() / read->GetAdjustedRealTime()
              << " (goal <= 1.5)\n";
  if (store) {
    // The benchmarks are registered in milliseconds, so their times can be divided directly by the
    // child's figure.
    if (double faiss = faiss_search_ms(); faiss > 0)
      std::cout << "store / faiss IndexFlatIP (" << faiss << " ms): " << store->GetAdjustedRealTime() / faiss
                << " (goal <= 1)\n";
  }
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
