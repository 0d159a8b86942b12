// The knowledge-base service against bare SQLite and the bare store, on a real
// file of 100,000 documents with 384-float vectors:
//   - opening the service vs reading both tables with plain statements (goal <= 1.5);
//   - a service search (embedding, store search, hits by id) vs VectorDb::search
//     with the query's vector ready (goal <= 1.1);
//   - importing 10,000 documents vs the same rows written by plain statements, in
//     one transaction on both sides (goal <= 1.2);
//   - init_knowledge_base on the file a second time, with nothing changed, vs the
//     first time (goal < 0.05: the open knowledge base is kept).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "ai/embedding/simple_embedder.hpp"
#include "ai/knowledge/knowledge_base_service.hpp"
#include "ai/knowledge/open_knowledge_base.hpp"
#include "ai/knowledge/vector_db.hpp"
#include "ai/knowledge/vector_encoding.hpp"
#include "run_recorder.hpp"
#include "scratch_dir.hpp"
#include "utils/files/sqlite.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pelmora;
using namespace pelmora::ai;
using pelmora::bench::scratch_dir;

// Sets operations of the knowledge-base service beside the same work done by plain statements or
// the bare store. Opening, searching and initialising use one large file that is built on first
// request and then shared, while each import benchmark starts from an empty file of its own.
// Errors in the helpers and loops end the process, so a printed time never stands for work that
// was cut short. main runs the benchmarks, pairs their times by name and deletes the scratch
// folder last.
constexpr std::size_t kDocuments = 100'000;
constexpr std::size_t kImported = 10'000;
// The stored vectors, the bare search's query and the bare import's embeddings share this length,
// so they can be compared with one another.
constexpr std::size_t kLength = 384;
constexpr std::size_t kLimit = 10;
constexpr const char* kQuery = "短视频的开头";

void fail(const std::string& what) {
  std::cerr << what << "\n";
  std::exit(1);
}

// Unwraps a result or ends the process with its error, so the plain-statement code can chain calls
// without checks of its own. The value is moved out, not copied.
template <class T>
T must(Result<T> result) {
  if (!result) fail(result.error());
  return std::move(*result);
}

// The values keep the length they were drawn with. The generator moves on with each call, so
// successive rows differ.
std::vector<float> random_vector(std::mt19937& random) {
  std::normal_distribution<float> value(0.0f, 1.0f);
  std::vector<float> v(kLength);
  for (float& x : v) x = value(random);
  return v;
}

// The same number always gives the same document, which lets both import benchmarks write
// identical rows. The base has 12 digits and keeps them for every i used here, so ids stay
// UUID-shaped: 7 ends in 100000000007. Odd numbers fall in one category, even ones in the other.
Document document_number(std::size_t i) {
  std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
  return Document{id, "文档" + std::to_string(i) + ".txt", i % 2 ? "笔记" : "报告",
                  "第 " + std::to_string(i) + " 篇文档：开头三秒决定观众是否留下，好的钩子要制造悬念。",
                  "2025-03-01T08:15:30.123456700+00:00"};
}

// The field order must match ?1 to ?5 in write_rows and so the column order of the documents
// table. SQLite numbers parameters from 1.
Status<> bind_document(sqlite::Statement& insert, const Document& d) {
  int index = 1;
  for (const std::string* field : {&d.id, &d.name, &d.category, &d.content, &d.created_at})
    if (auto bound = insert.bind_text(index++, *field); !bound) return bound;
  return {};
}

// Writes the vector row and then the document row under the same id. It opens no transaction
// itself; both callers wrap their whole loop in one, since otherwise every statement would commit
// separately.
Status<> write_rows(sqlite::Connection& connection, const Document& d, const std::vector<float>& v) {
  PELMORA_TRY(auto vector, connection.prepare("INSERT OR REPLACE INTO document_vectors VALUES (?1, ?2, ?3, ?4)"));
  if (auto bound = vector.bind_text(1, d.id); !bound) return bound;
  if (auto bound = vector.bind_blob(2, encode_vector(v)); !bound) return bound;
  if (auto bound = vector.bind_int64(3, static_cast<std::int64_t>(v.size())); !bound) return bound;
  if (auto bound = vector.bind_text(4, d.created_at); !bound) return bound;
  if (auto done = vector.run_to_end(); !done) return done;
  PELMORA_TRY(auto row, connection.prepare("INSERT OR REPLACE INTO documents VALUES (?1, ?2, ?3, ?4, ?5)"));
  if (auto bound = bind_document(row, d); !bound) return bound;
  return row.run_to_end();
}

sqlite::Connection connect(const fs::path& path) {
  return must(sqlite::Connection::open(path, std::chrono::milliseconds(5000)));
}

// A new file with the store's tables (made by the store itself) and no rows.
fs::path empty_file(const std::string& name) {
  fs::path path = scratch_dir() / name;
  // Clears what an earlier call with the same name left behind, so the import never meets old
  // rows; a file that does not exist is no error here.
  fs::remove(path);
  if (!VectorDb::open(path)) fail("cannot create " + path.string());
  return path;
}

// The static path is set by the lambda on the first call, and later calls return it at once.
// Benchmarks call this ahead of their loops, so the build is not timed.
fs::path large_file() {
  static const fs::path path = [] {
    fs::path file = empty_file("large.db");
    sqlite::Connection connection = connect(file);
    // The vectors are random, not embeddings of the texts, which saves embedding 100,000 documents
    // just to fill the file.
    std::mt19937 random(42);
    auto written = connection.transaction([&]() -> Status<> {
      for (std::size_t i = 0; i < kDocuments; ++i)
        if (auto done = write_rows(connection, document_number(i), random_vector(random)); !done) return done;
      return {};
    });
    if (!written) fail(written.error());
    return file;
  }();
  return path;
}

void ServiceOpen(benchmark::State& state) {
  fs::path file = large_file();
  for (auto _ : state) {
    // The service is local to the iteration, so closing it is timed too, just as the bare side's
    // connection and vectors are released inside its loop.
    auto service = KnowledgeBaseService::open(file, std::nullopt);
    if (!service) fail(service.error().text());
    benchmark::DoNotOptimize(service);
  }
}
BENCHMARK(ServiceOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BareReadOfBothTables(benchmark::State& state) {
  fs::path file = large_file();
  for (auto _ : state) {
    sqlite::Connection connection = connect(file);
    std::vector<Document> documents;
    auto rows = must(connection.prepare("SELECT id, name, category, content, created_at FROM documents"));
    while (must(rows.step()) == sqlite::Step::Row) {
      Document d;
      int column = 0;
      // Fields are listed in the order of the SELECT's columns, which count from 0, unlike bound
      // parameters.
      for (std::string* field : {&d.id, &d.name, &d.category, &d.content, &d.created_at})
        *field = must(rows.column_text(column++));
      documents.push_back(std::move(d));
    }
    std::vector<std::string> ids;
    // One flat array for all vectors: 100,000 rows of 384 floats make 38,400,000 values, or
    // 153,600,000 bytes.
    std::vector<float> floats;
    auto vectors = must(connection.prepare("SELECT document_id, embedding, dimension FROM document_vectors"));
    while (must(vectors.step()) == sqlite::Step::Row) {
      ids.push_back(must(vectors.column_text(0)));
      std::vector<float> v = decode_vector(must(vectors.column_blob(1)), must(vectors.column_int64(2)));
      floats.insert(floats.end(), v.begin(), v.end());
    }
    benchmark::DoNotOptimize(documents);
    benchmark::DoNotOptimize(floats);
  }
}
BENCHMARK(BareReadOfBothTables)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ServiceSearch(benchmark::State& state) {
  // Static, so repeated calls by the library while it settles the iteration count do not open the
  // file again.
  static auto service = *KnowledgeBaseService::open(large_file(), std::nullopt);
  for (auto _ : state) {
    auto hits = service->find(kQuery, kLimit);
    // A search with fewer hits would do less work and look faster, so it ends the run.
    if (!hits || hits->size() != kLimit) fail("service search failed");
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(ServiceSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void StoreSearchAlone(benchmark::State& state) {
  static VectorDb store = *VectorDb::open(large_file());
  // The text is the one ServiceSearch looks for, embedded once before the loop so that only the
  // store's search is timed.
  const std::vector<float> query = SimpleEmbedder(kLength).embed(kQuery);
  for (auto _ : state) benchmark::DoNotOptimize(store.search(query, kLimit));
}
BENCHMARK(StoreSearchAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// init_knowledge_base's work, the first time: the knowledge base opened into the slot.
void FirstInit(benchmark::State& state) {
  const std::string file = large_file().string();
  // Each iteration opens the knowledge base anew, so all three measure the full cost.
  for (auto _ : state)
    if (auto opened = open_knowledge_base(file); !opened) fail(opened.error());
}
BENCHMARK(FirstInit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// And every time after, as the page does on each visit of its tab.
void SecondInit(benchmark::State& state) {
  const std::string file = large_file().string();
  // This untimed opening makes sure the loop finds the file already open, even when a filter
  // leaves FirstInit out.
  if (auto opened = open_knowledge_base(file); !opened) fail(opened.error());
  for (auto _ : state)
    if (auto kept = open_or_keep_knowledge_base(file); !kept) fail(kept.error());
}
BENCHMARK(SecondInit)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<Document> imported_documents() {
  std::vector<Document> documents;
  for (std::size_t i = 0; i < kImported; ++i) documents.push_back(document_number(i));
  return documents;
}

void ServiceImport(benchmark::State& state) {
  const std::vector<Document> documents = imported_documents();
  for (auto _ : state) {
    state.PauseTiming();
    auto service = *KnowledgeBaseService::open(empty_file("import.db"), std::nullopt);
    // import_documents is handed its batch by move, so it gets a copy, made while the clock is
    // paused; the original serves any further iteration.
    std::vector<Document> batch = documents;
    state.ResumeTiming();
    if (auto imported = service->import_documents(std::move(batch)); !imported) fail(imported.error().text());
  }
}
BENCHMARK(ServiceImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BareWritesInOneTransaction(benchmark::State& state) {
  const std::vector<Document> documents = imported_documents();
  SimpleEmbedder embedder(kLength);
  std::vector<std::vector<float>> vectors;
  // Embedded before the loop, so this side is timed on its writes alone.
  for (const Document& d : documents) vectors.push_back(embedder.embed(d.content));
  for (auto _ : state) {
    state.PauseTiming();
    sqlite::Connection connection = connect(empty_file("bare.db"));
    state.ResumeTiming();
    // A failed row returns its error from the lambda and ends the loop early; the check after the
    // transaction then stops the process.
    auto written = connection.transaction([&]() -> Status<> {
      for (std::size_t i = 0; i < documents.size(); ++i) {
        if (auto rows = write_rows(connection, documents[i], vectors[i]); !rows) return rows;
      }
      return {};
    });
    if (!written) fail(written.error());
  }
}
BENCHMARK(BareWritesInOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Divides the first run's time by the second's: 120 ms against 100 ms prints 1.2. Both runs must
// use the same time unit, as those here do. The goal is only printed, not enforced, and nothing
// appears if either run is absent.
void ratio(const pelmora::bench::RunRecorder& runs, const char* ours, const char* bare, const char* label,
           double goal) {
  const auto* a = runs.find(ours);
  const auto* b = runs.find(bare);
  if (a && b)
    std::cout << label << ": " << a->GetAdjustedRealTime() / b->GetAdjustedRealTime() << " (goal <= " << goal << ")\n";
}

}  // namespace

int main(int argc, char** argv) {
  // The models folder (no model: the simple embedder) and any folder the paths
  // make lie in the scratch folder.
  ::setenv("XDG_DATA_HOME", scratch_dir().c_str(), 1);
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  // The names must match the registered functions exactly; after a rename the lookup finds nothing
  // and the line silently disappears.
  ratio(runs, "ServiceOpen", "BareReadOfBothTables", "open / bare read of both tables", 1.5);
  ratio(runs, "ServiceSearch", "StoreSearchAlone", "service search / VectorDb::search", 1.1);
  ratio(runs, "ServiceImport", "BareWritesInOneTransaction", "import / bare writes", 1.2);
  ratio(runs, "SecondInit", "FirstInit", "second init_knowledge_base / first", 0.05);
  // With an error code passed in, a folder that cannot be removed does not throw, and the exit
  // status stays 0.
  std::error_code ec;
  fs::remove_all(scratch_dir(), ec);
  return 0;
}
