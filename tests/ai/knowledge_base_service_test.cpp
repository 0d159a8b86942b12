/*
 * Runs the knowledge base on real SQLite files in a temporary home and judges it from outside, by
 * database rows, log text and file modes. open_knowledge_base fills a shared slot that
 * current_knowledge_base reads, so the tests using it do their own opening before they take a
 * handle. The concurrency test goes around the slot and opens a service directly. A handle shares
 * ownership of its base, which lets work on it continue after the slot has moved on.
 */
#include "ai/knowledge/knowledge_base_service.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>

#include "ai/knowledge/embedding_model_folder.hpp"
#include "ai/knowledge/knowledge_base_slot.hpp"
#include "ai/knowledge/open_knowledge_base.hpp"
#include "data/database.hpp"
#include "support/log_tail.hpp"
#include "support/sqlite_peek.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/system/clock.hpp"

namespace pelmora::ai {
namespace {

namespace fs = std::filesystem;
using testing::query_rows;
using testing::TempHome;
using testing::write_file;

const fs::path kModels = fs::path(PELMORA_TEST_MODELS_DIR);

// Gives the width of the newest vector, the row with the highest rowid, or an empty string when
// there is none.
std::string stored_width(const fs::path& db) {
  auto rows = query_rows(db, "SELECT dimension FROM document_vectors ORDER BY rowid DESC LIMIT 1");
  return rows.empty() ? "" : rows[0][0];
}

// The embedder follows the model files: the model when both load, else the simple one.
TEST(KnowledgeBaseOpen, ChoosesTheEmbedderFromTheModelFiles) {
  testing::LogTail log;  // first: it fixes the process's folders
  TempHome home;
  install_clock(Clock{});
  const fs::path folder = embedding_model_dir();
  const fs::path db = home.dir() / "kb.db";
  write_file(home.dir() / "a.txt", "hello world");
  // Each call reopens the same database and adds one document, so the newest vector's width tells
  // which embedder the latest opening chose: 384 for the simple one, 24 for the test model.
  auto width_after_open = [&] {
    EXPECT_TRUE(open_knowledge_base(db.string()).ok());
    auto service = current_knowledge_base();
    EXPECT_TRUE(service && service->add_file(home.dir() / "a.txt", "").ok());
    return stored_width(db);
  };

  EXPECT_EQ(width_after_open(), "384");
  fs::create_directories(folder);
  fs::copy_file(kModels / "bert" / "model.onnx", folder / "model.onnx");
  EXPECT_EQ(width_after_open(), "384");  // no vocabulary: the model is not tried
  write_file(folder / "vocab.txt", "not a vocabulary for this model\n");
  // Both files are now present, so the model is tried, but cut to 100 bytes it cannot load.
  fs::resize_file(folder / "model.onnx", 100);
  EXPECT_EQ(width_after_open(), "384");  // a model that does not load
  // Both targets exist from the steps above, and copy_file would fail on them without
  // overwrite_existing.
  fs::copy_file(kModels / "bert" / "model.onnx", folder / "model.onnx", fs::copy_options::overwrite_existing);
  fs::copy_file(kModels / "bert" / "vocab.txt", folder / "vocab.txt", fs::copy_options::overwrite_existing);
  EXPECT_EQ(width_after_open(), "24");

  std::string text = log.text();
  EXPECT_NE(text.find("INFO 初始化知识库..."), std::string::npos) << text;
  EXPECT_NE(text.find(" WARN 未检测到嵌入模型，使用简单搜索"), std::string::npos);
  EXPECT_NE(text.find(" INFO 未指定模型目录，使用 SimpleEmbedder"), std::string::npos);
  EXPECT_NE(text.find(" WARN ONNX 模型加载失败，回退到 SimpleEmbedder: Model loading failed: "), std::string::npos);
  EXPECT_NE(text.find(" INFO 检测到 ONNX 嵌入模型，使用语义搜索"), std::string::npos);
  EXPECT_NE(text.find(" INFO 使用 ONNX 语义嵌入模型: \"" + folder.string() + "\""), std::string::npos);
  // The fourth opening finds the documents that the three before it added.
  EXPECT_NE(text.find(" INFO 从数据库加载了 3 个文档"), std::string::npos);
  EXPECT_NE(text.find(" INFO 知识库初始化完成"), std::string::npos);
}

TEST(KnowledgeBaseOpen, AFailedOpenIsLoggedAndLeavesTheSlot) {
  testing::LogTail log;
  TempHome home;
  // A good opening fills the slot first, so there is something that the failed one could wrongly
  // replace.
  ASSERT_TRUE(open_knowledge_base((home.dir() / "good.db").string()).ok());
  auto before = current_knowledge_base();
  // SQLite cannot open a directory as a database, which makes the failure certain.
  fs::create_directories(home.dir() / "folder.db");
  auto failed = open_knowledge_base((home.dir() / "folder.db").string());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().rfind("初始化知识库失败: 向量数据库错误: 数据库连接失败: ", 0), 0u) << failed.error();
  // Compares the pointers: it must be the same base, not an equal one opened again.
  EXPECT_EQ(current_knowledge_base(), before);
  EXPECT_NE(log.text().find(" ERROR " + failed.error()), std::string::npos);
}

// A handle taken from the slot keeps its knowledge base: searches on it go on
// while another opening refills the slot, and find what they found before.
TEST(KnowledgeBaseOpen, AHandleKeepsItsBaseWhileTheSlotIsRefilled) {
  TempHome home;
  write_file(home.dir() / "old.txt", "旧的片段");
  ASSERT_TRUE(open_knowledge_base((home.dir() / "old.db").string()).ok());
  const auto taken = current_knowledge_base();
  ASSERT_TRUE(taken && taken->add_file(home.dir() / "old.txt", "").ok());

  std::atomic<bool> reopened{false};
  std::atomic<int> misses{0};
  std::thread searcher([&] {
    // The test comes after the body, so at least one search runs even if the reopening finishes
    // first.
    do {
      auto hits = taken->search("旧的片段", 3);
      if (!hits || hits->size() != 1) ++misses;
    } while (!reopened.load());
  });
  EXPECT_TRUE(open_knowledge_base((home.dir() / "new.db").string()).ok());
  // Set after the opening has returned, so the searcher keeps going through the whole refill.
  reopened.store(true);
  searcher.join();

  EXPECT_EQ(misses.load(), 0);
  EXPECT_NE(current_knowledge_base(), taken);
  // The new base lists nothing, so the hit found below can come from the old one alone.
  EXPECT_TRUE(current_knowledge_base()->list(std::nullopt).empty());
  auto hits = taken->search("旧的片段", 3);
  ASSERT_TRUE(hits.ok()) << hits.error();
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->at(0).document.name, "old.txt");
}

// Runs under ThreadSanitizer: every kind of change and search at once on one
// knowledge base; afterwards the list, the rows and the vectors hold the same
// documents, the list in the table's order.
TEST(KnowledgeBaseConcurrency, ChangesAndSearchesKeepStoreAndListInStep) {
  TempHome home;
  install_clock(Clock{});
  const fs::path db = home.dir() / "kb.db";
  auto opened = KnowledgeBaseService::open(db, std::nullopt);
  ASSERT_TRUE(opened.ok());
  std::shared_ptr<const KnowledgeBaseService> service = *opened;
  for (int i = 0; i < 4; ++i) write_file(home.dir() / ("f" + std::to_string(i) + ".txt"), "文档 " + std::to_string(i));

  std::atomic<int> failures{0};
  // Worker threads count failures in an atomic, and the main thread checks the total once after
  // joining them.
  auto expect_ok = [&](bool ok) {
    if (!ok) ++failures;
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < 3; ++w) {
    threads.emplace_back([&, w] {
      for (int k = 0; k < 10; ++k) {
        // Writers start one file apart and so meet on the same files: writer 0 in round 1 and
        // writer 1 in round 0 both add f1.txt.
        auto added = service->add_file(home.dir() / ("f" + std::to_string((w + k) % 4) + ".txt"), "c");
        expect_ok(added.ok());
        // Rounds 0, 3, 6 and 9 remove what they added. A clear() may have taken the document
        // already, and the removal must still succeed.
        if (added && k % 3 == 0) expect_ok(service->remove(added->id).ok());
      }
    });
  }
  threads.emplace_back([&] {
    for (int k = 0; k < 10; ++k) {
      std::vector<Document> batch;
      for (int j = 0; j < 3; ++j)
        batch.push_back({"import-" + std::to_string(j), "n", "c", "导入 " + std::to_string(k), "t"});
      expect_ok(service->import_documents(batch).ok());
    }
  });
  threads.emplace_back([&] {
    for (int k = 0; k < 3; ++k) {
      // The pauses spread the clears out, so that they fall among the other threads' work.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      expect_ok(service->clear().ok());
    }
  });
  for (int s = 0; s < 2; ++s) {
    threads.emplace_back([&] {
      for (int k = 0; k < 15; ++k) {
        auto hits = service->find("文档", 5);
        expect_ok(hits.ok());
        (void)service->list(std::nullopt);
      }
    });
  }
  // The comparisons below read the list and the tables separately, so all changes must have ended
  // first.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);

  std::vector<std::string> listed;
  for (const Document& d : service->list(std::nullopt)) listed.push_back(d.id);
  std::vector<std::string> rows;
  for (const auto& row : query_rows(db, "SELECT id FROM documents ORDER BY rowid")) rows.push_back(row[0]);
  // A set, so the number of vector rows per document does not matter, only which documents have
  // them.
  std::set<std::string> vectors;
  for (const auto& row : query_rows(db, "SELECT document_id FROM document_vectors")) vectors.insert(row[0]);
  // Vectors are compared in order, so the list must also follow the rowids.
  EXPECT_EQ(listed, rows);
  EXPECT_EQ(vectors, std::set<std::string>(rows.begin(), rows.end()));
}

}  // namespace
}  // namespace pelmora::ai

namespace pelmora::ai {
namespace {

// Masks to the nine read, write and execute bits. fs::status follows links, so the mode is the
// target's.
unsigned mode_of(const fs::path& path) { return static_cast<unsigned>(fs::status(path).permissions()) & 0777u; }

TEST(KnowledgeBaseOpen, TheStoreIsTheUsersAloneAndLooseFilesAreTightened) {
  testing::LogTail log;
  TempHome home;
  // Under this umask files usually appear as 0644 and folders as 0755, so the private modes
  // expected below cannot come from the environment. The umask belongs to the whole process and is
  // put back at the end.
  const mode_t umask_before = ::umask(022);
  // The app's own folder and a new file: made private from the start.
  ASSERT_TRUE(open_knowledge_base("").ok());
  const fs::path own = home.data_home() / "com.zaliqo.pelmora";
  EXPECT_EQ(mode_of(own), 0700u);
  EXPECT_EQ(mode_of(own / kKnowledgeBaseFileName), 0600u);
  const fs::path named = home.dir() / "new" / "kb.db";
  ASSERT_TRUE(open_knowledge_base(named.string()).ok());
  EXPECT_EQ(mode_of(named.parent_path()), 0700u);
  EXPECT_EQ(mode_of(named), 0600u);
  // Stores created private must not set off the warning about loose files.
  EXPECT_EQ(log.text().find(" WARN 知识库文件"), std::string::npos);

  // A store left readable, with its WAL in use by another connection.
  fs::permissions(own, fs::perms(0755));
  const fs::path file = own / kKnowledgeBaseFileName;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // The insert in WAL mode brings the -wal and -shm files into being. The connection stays open
  // until the checks are done, because SQLite normally removes both when the last connection
  // closes.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL; INSERT INTO documents VALUES ('a','n','c','t','d')", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  for (const char* suffix : {"", "-wal", "-shm"}) fs::permissions(file.string() + suffix, fs::perms(0644));
  ASSERT_TRUE(open_knowledge_base("").ok());
  EXPECT_EQ(mode_of(own), 0700u);
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode_of(file.string() + suffix), 0600u) << suffix;
  const std::string lines = log.text();
  // The second search starts one character past the first match, so any further warning fails the
  // test; the single line must also name the -wal file.
  const auto warn = lines.find(" WARN 知识库文件其他用户可以访问");
  ASSERT_NE(warn, std::string::npos) << lines;
  EXPECT_EQ(lines.find(" WARN ", warn + 1), std::string::npos) << "one line for every file";
  EXPECT_NE(lines.find(file.string() + "-wal", warn), std::string::npos);
  sqlite3_close(other);
  ::umask(umask_before);
}

TEST(KnowledgeBaseOpen, AFileWithTablesOfAnotherKindIsRefusedUnchanged) {
  testing::LogTail log;
  TempHome home;
  const fs::path settings = home.dir() / "data.db";
  ASSERT_TRUE(data::open_database(settings).ok());
  // The schema is captured before the attempt, so a table added or altered by the refused opening
  // would show in the comparison.
  const auto tables_before = query_rows(settings, "SELECT name, sql FROM sqlite_master ORDER BY name");
  const auto failed = open_knowledge_base(settings.string());
  ASSERT_FALSE(failed.ok());
  // The message gives columns for documents alone: that name is also used by the knowledge base,
  // but here the table has a file_path column that the one created below lacks.
  EXPECT_EQ(failed.error(),
            "初始化知识库失败: 向量数据库错误: 数据库错误: 不是知识库文件，其中有其他用途的表: ai_usage, config, "
            "documents (id, name, category, content, file_path, created_at), history");
  EXPECT_EQ(query_rows(settings, "SELECT name, sql FROM sqlite_master ORDER BY name"), tables_before);

  // Its own two tables alone, or none at all, open as before.
  const fs::path empty = home.dir() / "empty.db";
  write_file(empty, "");
  // One of the two tables is enough: the opening must accept a documents table with these columns
  // although no vector table exists yet.
  testing::exec_sql(empty,
                    "CREATE TABLE documents (id TEXT PRIMARY KEY, name TEXT NOT NULL, category TEXT NOT NULL, "
                    "content TEXT NOT NULL, created_at TEXT NOT NULL)");
  EXPECT_TRUE(open_knowledge_base(empty.string()).ok());
}

}  // namespace
}  // namespace pelmora::ai
