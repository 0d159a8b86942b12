/*
 * Exercises the knowledge store on SQLite files: the schema, the stored bytes, the order of rows
 * and hits, and the error texts for bad paths, unreadable rows, failing statements and locks. The
 * fixture gives each test a temporary home and default settings. Results are checked both through
 * the store's own calls and by reading or changing the file with separate SQL, which also shows
 * that searches keep up with outside changes. make_folder() must run before a store is opened,
 * because opening creates the file but not its folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ai/knowledge/knowledge_base_settings.hpp"
#include "ai/knowledge/vector_db.hpp"
#include "ai/knowledge/vector_encoding.hpp"
#include "support/manual_clock.hpp"
#include "support/sqlite_peek.hpp"
#include "support/temp_home.hpp"
#include "utils/files/sqlite.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::ai {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelmora::testing::exec_sql;
using pelmora::testing::query_rows;
using pelmora::testing::TempHome;
using Rows = std::vector<std::vector<std::string>>;

// The fields depend on the arguments alone, so a document built again later equals the stored one
// and can be compared whole.
Document doc(const std::string& id, const std::string& name = "a.txt") {
  return Document{id, name, "notes", "text of " + id, "2025-03-01T08:15:30+00:00"};
}

VectorDb open_store(const fs::path& path) {
  auto db = VectorDb::open(path);
  EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().text());
  return std::move(*db);
}

// Gives the ids in ranking order and drops the scores. The default limit is above the number of
// rows stored by the tests here, so nothing is cut off. A failed search is recorded and gives an
// empty list.
std::vector<std::string> hit_ids(VectorDb& db, std::vector<float> query, std::size_t limit = 100) {
  auto hits = db.search(query, limit);
  EXPECT_TRUE(hits.ok()) << (hits.ok() ? "" : hits.error().text());
  std::vector<std::string> ids;
  if (hits.ok())
    for (const auto& hit : *hits) ids.push_back(hit.document_id);
  return ids;
}

class VectorDbTest : public ::testing::Test {
 protected:
  // Installed settings outlive a test, such as the short busy timeout set further down, so each
  // test starts again from the defaults.
  void SetUp() override { install_settings(KnowledgeBaseSettings{}); }
  TempHome home;
  // Must stay below home, from which it is initialised. The "kb" folder does not exist until
  // make_folder() runs, and the missing-folder test relies on that.
  fs::path path = home.dir() / "kb" / "knowledge_base.db";
  void make_folder() { fs::create_directories(path.parent_path()); }
};

TEST_F(VectorDbTest, OpenCreatesTheTwoTablesAndTheIndex) {
  make_folder();
  open_store(path);
  // The key column shows notnull 0 because SQLite lets a TEXT primary key hold NULL unless NOT
  // NULL is declared. The same goes for the documents table.
  EXPECT_EQ(query_rows(path, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('document_vectors')"),
            (Rows{{"document_id", "TEXT", "0", "1"},
                  {"embedding", "BLOB", "1", "0"},
                  {"dimension", "INTEGER", "1", "0"},
                  {"created_at", "TEXT", "1", "0"}}));
  EXPECT_EQ(query_rows(path, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('documents')"),
            (Rows{{"id", "TEXT", "0", "1"},
                  {"name", "TEXT", "1", "0"},
                  {"category", "TEXT", "1", "0"},
                  {"content", "TEXT", "1", "0"},
                  {"created_at", "TEXT", "1", "0"}}));
  // Origin 'c' keeps only indexes made with CREATE INDEX and leaves out the one SQLite builds
  // itself for the primary key.
  EXPECT_EQ(query_rows(path, "SELECT name FROM pragma_index_list('document_vectors') WHERE origin = 'c'"),
            (Rows{{"idx_document_id"}}));
  EXPECT_EQ(query_rows(path, "SELECT name FROM pragma_index_info('idx_document_id')"), (Rows{{"document_id"}}));
  // No pragma is left set: the journal stays SQLite's default.
  EXPECT_EQ(query_rows(path, "PRAGMA journal_mode"), (Rows{{"delete"}}));
}

TEST_F(VectorDbTest, ReopeningKeepsRowsAndCreatesNothingNew) {
  make_folder();
  {
    // The inner scope ends the first store, so the rows found later must come from the file.
    VectorDb db = open_store(path);
    ASSERT_TRUE(db.save_document(doc("d1")).ok());
    ASSERT_TRUE(db.save_vector("d1", std::vector<float>{1, 2, 3}).ok());
  }
  // The sql column holds the text of the CREATE statements, so an equal dump means the second open
  // left the tables and the index as they were.
  Rows schema = query_rows(path, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  VectorDb db = open_store(path);
  EXPECT_EQ(query_rows(path, "SELECT type, name, sql FROM sqlite_master ORDER BY name"), schema);
  auto documents = db.load_documents();
  ASSERT_TRUE(documents.ok());
  EXPECT_EQ(*documents, std::vector<Document>{doc("d1")});
  EXPECT_EQ(hit_ids(db, {1, 2, 3}), std::vector<std::string>{"d1"});
}

TEST_F(VectorDbTest, PathsThatCannotNameTheFileAreConnectionErrors) {
  // Missing folder: the caller creates it first.
  auto missing = VectorDb::open(path);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "数据库连接失败: unable to open database file");

  make_folder();
  // The explicit length 2 keeps the NUL, where a plain C string would end. SQLite takes a
  // NUL-terminated name, so passing this one on would open knowledge_base.db itself; hence the
  // check that this file does not exist.
  std::string with_nul = path.string() + std::string("\0x", 2);
  auto nul = VectorDb::open(fs::path(with_nul));
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().text(), "数据库连接失败: path contains a NUL character");
  EXPECT_FALSE(fs::exists(path)) << "the name before the NUL was opened";

  // The byte 0xFF occurs in no valid UTF-8 text.
  auto not_utf8 = VectorDb::open(path.parent_path() / "kb\xff.db");
  ASSERT_FALSE(not_utf8.ok());
  EXPECT_EQ(not_utf8.error().text(), "数据库连接失败: path is not valid UTF-8");
}

TEST_F(VectorDbTest, AFileNameThatLooksLikeAUriIsAFileName) {
  make_folder();
  fs::path before = fs::current_path();
  // The name has to begin with "file:" to look like a URI, so it must be relative. The working
  // directory puts the file inside the temporary home and is restored before an assertion can
  // leave the test. Read as a URI, mode=memory would create no file at all.
  fs::current_path(path.parent_path());
  auto db = VectorDb::open("file:kb.db?mode=memory");
  fs::current_path(before);
  ASSERT_TRUE(db.ok()) << db.error().text();
  EXPECT_TRUE(fs::is_regular_file(path.parent_path() / "file:kb.db?mode=memory"));
}

TEST_F(VectorDbTest, VectorsAreStoredAsLittleEndianFloatsBitForBit) {
  make_folder();
  // A fixed time makes created_at exact; its fraction is expected with all nine digits, trailing
  // zeros included.
  pelmora::testing::ManualClock clock(pelmora::testing::utc_time(2025, 3, 1, 8, 15, 30, 123456700ns));
  VectorDb db = open_store(path);
  std::vector<float> vector(512);
  for (std::size_t i = 0; i < vector.size(); ++i) vector[i] = static_cast<float>(i) * 0.25f - 3.0f;
  // These four values need a comparison of bits: -0.0 equals 0.0 under ==, a NaN does not even
  // equal itself, and a conversion on the way could lose the payload or the denormal.
  vector[0] = -0.0f;
  vector[1] = std::bit_cast<float>(std::uint32_t{0x7fc01234});  // a NaN with a payload
  vector[2] = std::numeric_limits<float>::denorm_min();
  vector[3] = -std::numeric_limits<float>::infinity();
  ASSERT_TRUE(db.save_vector("v", vector).ok());

  std::string expected_hex;
  for (float x : vector) {
    auto bits = std::bit_cast<std::uint32_t>(x);
    char byte[3];
    // Lowest byte first: 1.0f has the bits 3F800000 and gives "0000803F". The buffer holds two
    // digits and the closing NUL.
    for (int k = 0; k < 4; ++k) {
      std::snprintf(byte, sizeof byte, "%02X", (bits >> (8 * k)) & 0xff);
      expected_hex += byte;
    }
  }
  // 512 floats of 4 bytes each make the blob 2048 bytes long.
  EXPECT_EQ(query_rows(path, "SELECT length(embedding), hex(embedding), dimension, typeof(dimension), created_at "
                             "FROM document_vectors"),
            (Rows{{"2048", expected_hex, "512", "integer", "2025-03-01T08:15:30.123456700+00:00"}}));

  // Read back, the blob gives the same floats bit for bit.
  auto connection = sqlite::Connection::open(path, 0ms);
  ASSERT_TRUE(connection.ok());
  auto rows = connection->prepare("SELECT embedding, dimension FROM document_vectors");
  ASSERT_TRUE(rows.ok() && *rows->step() == sqlite::Step::Row);
  std::vector<float> decoded = decode_vector(*rows->column_blob(0), *rows->column_int64(1));
  ASSERT_EQ(decoded.size(), vector.size());
  for (std::size_t i = 0; i < vector.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded[i]), std::bit_cast<std::uint32_t>(vector[i])) << i;
  install_settings(KnowledgeBaseSettings{});
}

TEST_F(VectorDbTest, DocumentsLoadInTableOrderAndAReplacedRowMovesToTheEnd) {
  make_folder();
  VectorDb db = open_store(path);
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(db.save_document(doc(id)).ok());
  // Saving "a" again turns the order a, b, c into b, c, a; without "b" that leaves c, a. Deleting
  // an id that is not stored counts as success.
  ASSERT_TRUE(db.save_document(doc("a", "renamed.txt")).ok());
  ASSERT_TRUE(db.delete_document("missing").ok());
  ASSERT_TRUE(db.delete_document("b").ok());
  auto documents = db.load_documents();
  ASSERT_TRUE(documents.ok());
  EXPECT_EQ(*documents, (std::vector<Document>{doc("c"), doc("a", "renamed.txt")}));

  // SQLite keeps a blob as a blob even in a TEXT column. Content is column 3 counted from 0, and
  // this one row fails the whole load instead of being skipped.
  exec_sql(path, "INSERT INTO documents VALUES ('x', 'n', 'c', X'00ff', 't')");
  auto unreadable = db.load_documents();
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().text(), "数据库错误: column 3 does not hold text");
}

TEST_F(VectorDbTest, AReplacedVectorTiesLastAndADeletedOneIsGone) {
  make_folder();
  VectorDb db = open_store(path);
  for (const char* id : {"a", "b", "c", "d"}) ASSERT_TRUE(db.save_vector(id, std::vector<float>{1, 1}).ok());
  // Doubling both values adds no rounding, as 2 is a power of two, so the score ties to the last
  // bit and only the row order puts "a" last.
  ASSERT_TRUE(db.save_vector("a", std::vector<float>{2, 2}).ok());  // same direction: an equal score
  ASSERT_TRUE(db.delete_vector("c").ok());
  ASSERT_TRUE(db.delete_vector("never stored").ok());
  EXPECT_EQ(hit_ids(db, {1, 1}), (std::vector<std::string>{"b", "d", "a"}));
  // The file's own order agrees, so a new connection finds the same.
  EXPECT_EQ(query_rows(path, "SELECT document_id FROM document_vectors ORDER BY rowid"),
            (Rows{{"b"}, {"d"}, {"a"}}));
  VectorDb reopened = open_store(path);
  EXPECT_EQ(hit_ids(reopened, {1, 1}), (std::vector<std::string>{"b", "d", "a"}));
}

TEST_F(VectorDbTest, ChangesMadeByAnotherConnectionAreSeenByTheNextSearch) {
  make_folder();
  VectorDb db = open_store(path);
  VectorDb other = open_store(path);
  ASSERT_TRUE(db.save_vector("mine", std::vector<float>{1, 0}).ok());
  // This store was opened before the write, so the hit shows that a search does not rest on what
  // the file held at opening.
  EXPECT_EQ(hit_ids(other, {1, 0}), std::vector<std::string>{"mine"});

  ASSERT_TRUE(other.save_vector("theirs", std::vector<float>{0, 1}).ok());
  EXPECT_EQ(hit_ids(db, {0, 1}), (std::vector<std::string>{"theirs", "mine"}));
  exec_sql(path, "DELETE FROM document_vectors WHERE document_id = 'mine'");
  EXPECT_EQ(hit_ids(db, {0, 1}), std::vector<std::string>{"theirs"});
  // A write of ours after an unseen outside change still leaves the whole file visible.
  exec_sql(path, "INSERT INTO document_vectors VALUES ('outside', X'0000803F00000000', 2, 't')");
  ASSERT_TRUE(db.save_vector("mine", std::vector<float>{1, 0}).ok());
  // The outside blob decodes to (1, 0). It ties with "mine" at score 1 and was inserted earlier,
  // so it comes first; "theirs" scores 0.
  EXPECT_EQ(hit_ids(db, {1, 0}), (std::vector<std::string>{"outside", "mine", "theirs"}));
  exec_sql(path, "DELETE FROM document_vectors");
  EXPECT_EQ(hit_ids(db, {1, 0}), std::vector<std::string>{});
}

// Each pair is one transaction: when its second statement fails, the first is undone.
TEST_F(VectorDbTest, PairsAndClearLeaveNothingBehindWhenAStatementFails) {
  make_folder();
  VectorDb db = open_store(path);
  ASSERT_TRUE(db.save_document_with_vector(doc("kept"), std::vector<float>{1, 0}).ok());
  EXPECT_EQ(query_rows(path, "SELECT (SELECT count(*) FROM documents), (SELECT count(*) FROM document_vectors)"),
            (Rows{{"1", "1"}}));

  // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so the vector
  // written before it goes away only through a rollback.
  exec_sql(path, "CREATE TRIGGER no_insert BEFORE INSERT ON documents BEGIN SELECT RAISE(ABORT, 'no new rows'); END");
  auto saved = db.save_document_with_vector(doc("new"), std::vector<float>{0, 1});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text(), "向量插入失败: no new rows");
  EXPECT_EQ(query_rows(path, "SELECT document_id FROM document_vectors"), (Rows{{"kept"}}));
  // A leftover "new" vector would score 1 for this query and rank above "kept", which scores 0.
  EXPECT_EQ(hit_ids(db, {0, 1}), std::vector<std::string>{"kept"});

  // This trigger stops both the pair's delete and clear(), so the vector row has to survive each
  // of them.
  exec_sql(path, "CREATE TRIGGER no_delete BEFORE DELETE ON documents BEGIN SELECT RAISE(ABORT, 'keep rows'); END");
  auto deleted = db.delete_document_with_vector("kept");
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error().text(), "数据库错误: keep rows");
  auto cleared = db.clear();
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error().text(), "数据库错误: keep rows");
  EXPECT_EQ(query_rows(path, "SELECT (SELECT count(*) FROM documents), (SELECT count(*) FROM document_vectors)"),
            (Rows{{"1", "1"}}));
  EXPECT_EQ(hit_ids(db, {1, 0}), std::vector<std::string>{"kept"});

  exec_sql(path, "DROP TRIGGER no_delete");
  ASSERT_TRUE(db.delete_document_with_vector("kept").ok());
  EXPECT_EQ(hit_ids(db, {1, 0}), std::vector<std::string>{});
  // The no_insert trigger is still in place, so the row for clear() is made with save_vector,
  // which gets by without a documents row.
  ASSERT_TRUE(db.save_vector("v", std::vector<float>{1, 0}).ok());
  ASSERT_TRUE(db.clear().ok());
  EXPECT_EQ(query_rows(path, "SELECT (SELECT count(*) FROM documents), (SELECT count(*) FROM document_vectors)"),
            (Rows{{"0", "0"}}));
  EXPECT_EQ(hit_ids(db, {1, 0}), std::vector<std::string>{});
}

TEST_F(VectorDbTest, AFileHeldExclusivelyMakesWritesFailWithTheBusyText) {
  make_folder();
  KnowledgeBaseSettings store;
  // The lock is held throughout both writes, so they can only wait until the timeout ends; a short
  // one keeps the test quick.
  store.busy_timeout = 100ms;
  install_settings(store);
  VectorDb db = open_store(path);
  auto holder = sqlite::Connection::open(path, 0ms);
  ASSERT_TRUE(holder.ok());
  // With SQLite's default rollback journal, an exclusive transaction shuts out other readers and
  // writers until the ROLLBACK below.
  ASSERT_TRUE(holder->exec("BEGIN EXCLUSIVE").ok());

  auto single = db.save_vector("v", std::vector<float>{1});
  ASSERT_FALSE(single.ok());
  EXPECT_EQ(single.error().text(), "向量插入失败: database is locked");
  auto pair = db.save_document_with_vector(doc("d"), std::vector<float>{1});
  ASSERT_FALSE(pair.ok());
  EXPECT_EQ(pair.error().text(), "向量插入失败: database is locked");

  ASSERT_TRUE(holder->exec("ROLLBACK").ok());
  // The same store must work again once the lock is gone; a transaction left open by the failed
  // pair would make this one fail.
  EXPECT_TRUE(db.save_document_with_vector(doc("d"), std::vector<float>{1}).ok());
  // "v" would tie with "d" at score 1 if the failed single write had left anything behind.
  EXPECT_EQ(hit_ids(db, {1}), std::vector<std::string>{"d"});
}

}  // namespace
}  // namespace pelmora::ai
