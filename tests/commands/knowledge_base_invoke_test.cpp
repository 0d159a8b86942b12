// The executable end to end: several commands in one --invoke run share the
// knowledge base the first one opened; a second run finds the same documents.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "support/run_pelmora.hpp"
#include "support/sqlite_peek.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/system/process.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

// The build has to define PELMORA_FIXTURES_DIR; the documents added below are read straight from
// that folder.
const fs::path kFixtures = fs::path(PELMORA_FIXTURES_DIR) / "kb";

// Cuts the output at each line feed and parses the pieces. Text after the last line feed is
// dropped, so an answer without one is not counted. A piece that fails to parse fails the test and
// is left out, which shifts the later indices; callers therefore assert the size before they
// index.
std::vector<Json> answer_lines(const std::string& out) {
  std::vector<Json> lines;
  std::size_t start = 0;
  // The step moves `start` past the line feed first and searches from there second. For
  // "{}\n[]\n", `end` goes 2, 5, npos, giving two pieces.
  for (auto end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start)) {
    auto line = parse_json(out.substr(start, end - start));
    EXPECT_TRUE(line.ok()) << out;
    if (line) lines.push_back(*line);
  }
  return lines;
}

// A braced list of name and value pairs becomes one JSON object in one string, since --invoke
// takes a command's arguments as a single process argument.
std::string args(const SortedJson& value) { return value.dump(); }

TEST(KnowledgeBaseInvoke, PairsRunInOneProcessAndTheFileKeepsTheirWork) {
  TempHome home;
  const fs::path exported = home.dir() / "export.json";
  const fs::path truncated = home.dir() / "truncated.pdf";
  // The cut drops the end of the file, where a PDF keeps its trailer. The fixture has to stay
  // longer than 12000 bytes: substr returns a shorter file whole, and the parse expected to fail
  // would succeed.
  testing::write_file(truncated, testing::read_file(kFixtures / "report.pdf").substr(0, 12000));
  // Nine pairs of command and arguments, answered in this order, so lines[n] below belongs to pair
  // n counted from 0.
  auto run = testing::run_pelmora({
      "--invoke",
      "init_knowledge_base", args({{"dbPath", ""}}),
      "add_document_to_kb", args({{"filePath", (kFixtures / "report.docx").string()}, {"category", "报告"}}),
      "add_document_to_kb", args({{"filePath", (kFixtures / "report.pdf").string()}, {"category", "报告"}}),
      "add_document_to_kb", args({{"filePath", (home.dir() / "missing.txt").string()}, {"category", ""}}),
      "add_document_to_kb", args({{"filePath", truncated.string()}, {"category", ""}}),
      "search_knowledge_base", args({{"query", "行动号召"}, {"limit", 10}}),
      "export_knowledge_base", args({{"exportPath", exported.string()}}),
      "no_such_command", "{}",
      "list_documents", "not json",
  });
  // Four of the pairs fail (missing file, cut PDF, unknown command, bad JSON), yet the run exits
  // with 0: each failure is reported in its own answer line and the next pair still runs.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<Json> lines = answer_lines(run.out);
  ASSERT_EQ(lines.size(), 9u) << run.out;
  EXPECT_EQ(dump_json(lines[0]), R"({"ok":null})");
  // If the document was not added, "ok" is null and the conversion to a string throws, which ends
  // the test here.
  const std::string docx_id = lines[1]["ok"]["id"];
  const std::string pdf_id = lines[2]["ok"]["id"];
  EXPECT_NE(lines[2]["ok"]["content"].get<std::string>().find("Second page"), std::string::npos);
  EXPECT_EQ(lines[3]["error"], "添加文档失败: 文档不存在: " + (home.dir() / "missing.txt").string());
  EXPECT_EQ(lines[4]["error"], "添加文档失败: 文档解析失败: 解析 PDF 失败: 无法读取 PDF 文件结构");
  EXPECT_EQ(run.err.find("trailer"), std::string::npos) << run.err;  // the PDF reader's complaints go to the log
  // The limit is 10, so two is the full number of hits: the two documents added, and nothing from
  // the two failed additions.
  ASSERT_EQ(lines[5]["ok"].size(), 2u);
  EXPECT_EQ(lines[6], Json::parse(R"({"ok":null})"));
  EXPECT_TRUE(lines[7].contains("error"));
  // rfind with position 0 is a "starts with" check; the parser's own wording after the prefix is
  // left open.
  EXPECT_EQ(lines[8]["error"].get<std::string>().rfind("invalid JSON arguments: ", 0), 0u);
  auto exported_documents = parse_json(testing::read_file(exported));
  ASSERT_TRUE(exported_documents.ok());
  ASSERT_EQ(exported_documents->size(), 2u);
  EXPECT_EQ((*exported_documents)[1]["id"], pdf_id);

  // One pair keeps the single-command form; a new process has nothing open until it opens it.
  auto listed = testing::invoke_pelmora("list_documents", "{}");
  // With one pair, a failure is exit code 1 and plain text on stderr, not an "error" object on
  // stdout.
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(listed.err, "知识库未初始化\n");

  // The same dbPath under the same TempHome has to lead to the file the first run wrote. Equal ids
  // below show that the documents were stored and not added anew.
  auto again = testing::run_pelmora({"--invoke", "init_knowledge_base", args({{"dbPath", ""}}), "list_documents", "{}"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  lines = answer_lines(again.out);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[1]["ok"].size(), 2u);
  EXPECT_EQ(lines[1]["ok"][0]["id"], docx_id);
  EXPECT_EQ(lines[1]["ok"][1]["id"], pdf_id);
}

TEST(KnowledgeBaseInvoke, AnInstalledModelEmbedsAndTheRunEndsCleanly) {
  TempHome home;
  // A recursive copy creates its target folder but not the parents of it, so `models` must exist
  // first.
  fs::create_directories(home.root() / "models");
  fs::copy(fs::path(PELMORA_TEST_MODELS_DIR) / "bert", home.root() / "models" / "bge-small-zh",
           fs::copy_options::recursive);
  testing::write_file(home.dir() / "a.txt", "hello world");
  auto run = testing::run_pelmora({"--invoke", "init_knowledge_base", args({{"dbPath", ""}}), "add_document_to_kb",
                                   args({{"filePath", (home.dir() / "a.txt").string()}, {"category", ""}}),
                                   "search_knowledge_base", args({{"query", "hello"}, {"limit", 1}})});
  // The open knowledge base still holds the model while the process ends.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<Json> lines = answer_lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[2]["ok"].size(), 1u);
  // Read from the file after the process has ended. One document gives one row, and cells come
  // back as text, hence "24".
  auto widths = testing::query_rows(home.data_home() / "com.zaliqo.pelmora" / "knowledge_base.db",
                                    "SELECT dimension FROM document_vectors");
  EXPECT_EQ(widths, (std::vector<std::vector<std::string>>{{"24"}}));
}

}  // namespace
}  // namespace pelmora

namespace pelmora {
namespace {

// The table name is pasted into the SQL, so pass fixed names only. at() throws if the query gives
// no row.
std::size_t row_count(const fs::path& db, const std::string& table) {
  return std::stoul(testing::query_rows(db, "SELECT count(*) FROM " + table).at(0).at(0));
}

// An import is one transaction: a process killed while it writes leaves none of it.
TEST(KnowledgeBaseInvoke, AnImportKilledHalfWayLeavesNothingOfIt) {
  TempHome home;
  const fs::path db = home.dir() / "kb.db";
  const fs::path file = home.dir() / "import.json";
  // Large enough that the import is still writing when the 1 ms poll sees the journal. With few
  // documents it could commit before the kill.
  constexpr std::size_t kDocuments = 40'000;
  {
    std::string text = "[";
    // The comma goes before each entry but the first, so the text is valid JSON once "]" is added.
    for (std::size_t i = 0; i < kDocuments; ++i)
      text += (i ? "," : "") + dump_json(Json::array({"id-" + std::to_string(i), "n", "c", "第 " + std::to_string(i) + " 篇", "t"}));
    testing::write_file(file, text + "]");
  }
  // Run to its end beforehand, so that the database exists and the counts after the kill have a
  // known base of 1.
  auto opened = testing::run_pelmora({"--invoke", "init_knowledge_base", args({{"dbPath", db.string()}}), "add_document_to_kb",
                                      args({{"filePath", (kFixtures / "report.docx").string()}, {"category", ""}})});
  ASSERT_EQ(opened.exit_code, 0) << opened.err;

  // Spawned instead of run through run_pelmora, which returns only with an exit code; the kill
  // needs the pid while the child is still working.
  ProcessSpec spec{PELMORA_EXECUTABLE,
                   {"--invoke", "init_knowledge_base", args({{"dbPath", db.string()}}), "import_knowledge_base",
                    args({{"importPath", file.string()}})},
                   std::nullopt,
                   {}};
  auto child = spawn_child(spec, false);
  ASSERT_TRUE(child.ok()) << child.error();
  // The journal exists from the transaction's first write to its commit.
  const fs::path journal = db.string() + "-journal";
  // Bounds the wait, so a child that fails before writing fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(journal) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(fs::exists(journal)) << "the import never began writing";
  ::kill(child->pid, SIGKILL);
  // Reaps the child before the database is read, so it no longer holds the file. A child that had
  // finished its import would give its exit code here.
  EXPECT_EQ(wait_child(child->pid), -1);

  // SQLite rolls a leftover journal back when the file is next read, so only the .docx added
  // earlier remains.
  EXPECT_EQ(row_count(db, "documents"), 1u);
  EXPECT_EQ(row_count(db, "document_vectors"), 1u);

  auto whole = testing::run_pelmora({"--invoke", "init_knowledge_base", args({{"dbPath", db.string()}}),
                                     "import_knowledge_base", args({{"importPath", file.string()}})});
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  // The same ids import without a clash because the killed run left none behind: 40000 new rows
  // beside the earlier one make 40001, in both tables.
  EXPECT_EQ(row_count(db, "documents"), kDocuments + 1);
  EXPECT_EQ(row_count(db, "document_vectors"), kDocuments + 1);
}

}  // namespace
}  // namespace pelmora
