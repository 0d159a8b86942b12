/*
 * Drives the knowledge base commands by name with JSON arguments and compares their answers with
 * what the SQLite file really holds. Tests open a file with init_knowledge_base, which fills a
 * slot shared by the process, then add, import, list, search, export or delete through that slot.
 * Direct connections to the same file serve to inspect rows, plant unreadable ones or install
 * triggers that make a step fail midway. The recurring rule is that documents, vectors and the
 * list agree after every kind of failure. Other tests fix when opening keeps the current knowledge
 * base and when it replaces it.
 */
#include <gtest/gtest.h>

#include <set>

#include "ai/knowledge/embedding_model_folder.hpp"
#include "ai/knowledge/knowledge_base_slot.hpp"
#include "support/call_command.hpp"
#include "support/sqlite_peek.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "support/zip_builder.hpp"
#include "utils/json/json_parse.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::exec_sql;
using testing::query_rows;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

const fs::path kFixtures = fs::path(PELMORA_FIXTURES_DIR) / "kb";

// Folds success and failure into one string, so one comparison covers both: "null" is a success
// without a value, and an error comes back as its plain text.
std::string answer_text(const ipc::Answer& answer) { return answer.ok() ? dump_json(*answer) : answer.error(); }

// Sends the arguments as JSON text. Tests that need exact argument text go to call_command
// directly.
std::string call(const std::string& command, const SortedJson& args = SortedJson::object()) {
  return answer_text(call_command(command, args.dump()));
}

// Error texts of the commands are not JSON, so a command that failed unexpectedly is reported here
// with its message. The null value returned then lets the test carry on to its own checks.
Json parsed(const std::string& text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.ok()) << text;
  return value ? *value : Json();
}

// The category is raw JSON: null lists everything, while "\"\"" asks for documents whose category
// is empty. The ids come back in list order, which tests compare as well.
std::vector<std::string> listed_ids(const std::string& category_json = "null") {
  std::vector<std::string> ids;
  for (const auto& document :
       parsed(answer_text(call_command("list_documents", "{\"category\":" + category_json + "}"))))
    ids.push_back(document["id"].get<std::string>());
  return ids;
}

// Keeps the first column of each row, so the statement should select the wanted value first.
std::vector<std::string> column(const fs::path& db, const std::string& sql) {
  std::vector<std::string> values;
  for (const auto& row : query_rows(db, sql)) values.push_back(row.at(0));
  return values;
}

// The knowledge base is not opened automatically; a test calls open() when it is ready, which
// leaves room to prepare model files or to try the commands while closed.
class KnowledgeBaseCommands : public ::testing::Test {
 protected:
  fs::path db() const { return home.dir() / "kb" / "knowledge_base.db"; }
  // Opens or reopens the test's own file. A failed ASSERT leaves this helper but not the calling
  // test, which then continues with whatever was open before.
  void open() { ASSERT_EQ(call("init_knowledge_base", {{"dbPath", db().string()}}), "null"); }
  // Adds a TXT file of this text; answers the new document.
  Json add_text(const std::string& name, const std::string& text, const std::string& category = "笔记") {
    write_file(home.dir() / "files" / name, text);
    return parsed(
        call("add_document_to_kb", {{"filePath", (home.dir() / "files" / name).string()}, {"category", category}}));
  }
  // Imports an exchange file of this text; answers the command's answer.
  std::string import_text(const std::string& text) {
    write_file(home.dir() / "import.json", text);
    return call("import_knowledge_base", {{"importPath", (home.dir() / "import.json").string()}});
  }
  // The list, the document rows and the vector rows hold the same ids.
  void expect_store_and_list_agree() {
    // The list has to follow the order of insertion, so it is compared with the rows in rowid
    // order. Vectors are compared as sets because their order has no meaning here.
    std::vector<std::string> rows = column(db(), "SELECT id FROM documents ORDER BY rowid");
    EXPECT_EQ(listed_ids(), rows);
    std::vector<std::string> vectors = column(db(), "SELECT document_id FROM document_vectors");
    EXPECT_EQ(std::set<std::string>(vectors.begin(), vectors.end()), std::set<std::string>(rows.begin(), rows.end()));
  }

  TempHome home;
};

TEST_F(KnowledgeBaseCommands, EveryCommandAnswersNotOpenAfterItsArgumentsAreRead) {
  // These arguments are all well formed, though their paths lead nowhere. The answer is the same
  // for each, so the open check comes before any file is touched.
  const std::pair<const char*, const char*> calls[] = {
      {"add_document_to_kb", R"({"filePath":"/nowhere/a.txt","category":""})"},
      {"list_documents", "{}"},
      {"list_documents", R"({"category":"x"})"},
      {"delete_document_from_kb", R"({"documentId":"x"})"},
      {"clear_knowledge_base", "{}"},
      {"search_knowledge_base", R"({"query":"q","limit":10})"},
      {"export_knowledge_base", R"({"exportPath":"/nowhere/out.json"})"},
      {"import_knowledge_base", R"({"importPath":"/nowhere/in.json"})"},
  };
  for (const auto& [command, args] : calls)
    EXPECT_EQ(answer_text(call_command(command, args)), "知识库未初始化") << command;

  // Nothing is open here either, yet the argument errors win. Reading the arguments first
  // therefore decides which of the two messages the page gets.
  const std::tuple<const char*, const char*, const char*> rejected[] = {
      {"add_document_to_kb", R"({"filePath":"/a.txt"})",
       "invalid args `category` for command `add_document_to_kb`: command add_document_to_kb missing required key "
       "category"},
      {"search_knowledge_base", R"({"query":"q","limit":-1})",
       "invalid args `limit` for command `search_knowledge_base`: invalid value: integer `-1`, expected u64"},
      {"list_documents", R"({"category":5})",
       "invalid args `category` for command `list_documents`: invalid type: integer `5`, expected a string"},
      {"init_knowledge_base", "{}",
       "invalid args `dbPath` for command `init_knowledge_base`: command init_knowledge_base missing required key "
       "dbPath"},
  };
  for (const auto& [command, args, text] : rejected) EXPECT_EQ(answer_text(call_command(command, args)), text);
  // Refused calls must not create the default folder as a side effect.
  EXPECT_FALSE(fs::exists(home.data_home() / "com.zaliqo.pelmora"));
}

TEST_F(KnowledgeBaseCommands, OpensTheDefaultFileOrAGivenOneCreatingItsFolder) {
  // An empty path stands for the default file in the application's data folder.
  EXPECT_EQ(call("init_knowledge_base", {{"dbPath", ""}}), "null");
  EXPECT_TRUE(fs::is_regular_file(home.data_home() / "com.zaliqo.pelmora" / "knowledge_base.db"));
  // Gives the default file a document, so that the empty list further down can only come from the
  // other file.
  add_text("a.txt", "默认文件里的文档");
  open();
  EXPECT_TRUE(fs::is_regular_file(db()));
  EXPECT_EQ(call("list_documents"), "[]");  // the given file replaced the default one in the slot
}

TEST_F(KnowledgeBaseCommands, AFailedOpenKeepsTheKnowledgeBaseThatWasOpen) {
  open();
  Json kept = add_text("a.txt", "留下的文档");

  // A row that cannot be read would hide every document: the open fails instead.
  fs::path broken = home.dir() / "broken.db";
  // Opening the file once creates its tables; the next line switches back to the good one, so that
  // the bad row is planted in a file that is not in use.
  ASSERT_EQ(call("init_knowledge_base", {{"dbPath", broken.string()}}), "null");
  ASSERT_EQ(call("init_knowledge_base", {{"dbPath", db().string()}}), "null");
  // X'FF' is a blob in the name column. Columns are counted from 0 with id first, hence "column 1"
  // in the expected error.
  exec_sql(broken, "INSERT INTO documents VALUES ('x', X'FF', 'c', 'text', 't')");
  EXPECT_EQ(call("init_knowledge_base", {{"dbPath", broken.string()}}),
            "初始化知识库失败: 向量数据库错误: 数据库错误: column 1 does not hold text");
  EXPECT_EQ(listed_ids(), std::vector<std::string>{kept["id"].get<std::string>()});

  // A plain file stands where a folder is needed, so creating the folder fails. The comparison
  // covers just the fixed start of the message, as the rest is the system's wording.
  write_file(home.dir() / "file-not-folder", "x");
  EXPECT_EQ(call("init_knowledge_base", {{"dbPath", (home.dir() / "file-not-folder" / "kb.db").string()}})
                .rfind("创建目录失败: ", 0),
            0u);
  EXPECT_EQ(listed_ids().size(), 1u);
}

// The page opens the knowledge base on every visit of its tab: the same file with
// the same model keeps the open knowledge base, which still shows what another
// connection wrote meanwhile.
TEST_F(KnowledgeBaseCommands, OpeningTheSameFileAgainKeepsItAndSeesOtherConnectionsWrites) {
  open();
  // Comparing this handle with the current one after each open tells whether the knowledge base
  // was kept or opened anew.
  const auto first = ai::current_knowledge_base();
  std::string kept = add_text("a.txt", "abc")["id"].get<std::string>();
  open();
  EXPECT_EQ(ai::current_knowledge_base(), first);
  EXPECT_EQ(listed_ids(), std::vector<std::string>{kept});

  // The stored vector of "abc" is borrowed as hex, so that the row written below by hand carries a
  // valid embedding for the same text.
  std::string blob = query_rows(db(), "SELECT hex(embedding) FROM document_vectors").at(0).at(0);
  exec_sql(db(), "INSERT INTO documents VALUES ('other', 'other.txt', '笔记', 'abc', 't')");
  // The document needs its vector as well: the list would show it without one, but the search
  // below expects both documents as hits.
  exec_sql(db(), "INSERT INTO document_vectors VALUES ('other', X'" + blob + "', 384, 't')");
  open();
  EXPECT_EQ(ai::current_knowledge_base(), first);
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{kept, "other"}));
  EXPECT_EQ(parsed(call("search_knowledge_base", {{"query", "abc"}, {"limit", 10}})).size(), 2u);

  // Now the other direction: rows deleted by another connection must vanish from the list and from
  // the search, not just from the file.
  exec_sql(db(), "DELETE FROM documents WHERE id = '" + kept + "'");
  exec_sql(db(), "DELETE FROM document_vectors WHERE document_id = '" + kept + "'");
  open();
  EXPECT_EQ(ai::current_knowledge_base(), first);
  EXPECT_EQ(listed_ids(), std::vector<std::string>{"other"});
  Json hits = parsed(call("search_knowledge_base", {{"query", "abc"}, {"limit", 10}}));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["document"]["id"], "other");
  expect_store_and_list_agree();

  // Documents that cannot be read would hide them all: the open fails and the list stays.
  exec_sql(db(), "INSERT INTO documents VALUES ('x', X'FF', 'c', 'text', 't')");
  EXPECT_EQ(call("init_knowledge_base", {{"dbPath", db().string()}}),
            "初始化知识库失败: 向量数据库错误: 数据库错误: column 1 does not hold text");
  // The failed reread must leave both the handle and the last good list untouched.
  EXPECT_EQ(ai::current_knowledge_base(), first);
  EXPECT_EQ(listed_ids(), std::vector<std::string>{"other"});
}

// Anything else opens it anew: another file, the same path holding another file,
// or other model files.
TEST_F(KnowledgeBaseCommands, AnotherFileOrOtherModelFilesOpenItAnew) {
  open();
  auto handle = ai::current_knowledge_base();
  // Moves handle on after each check, so every call compares with the state just before the latest
  // open and not with the first one.
  auto expect_new = [&](const char* why) {
    EXPECT_NE(ai::current_knowledge_base(), handle) << why;
    handle = ai::current_knowledge_base();
  };
  ASSERT_EQ(call("init_knowledge_base", {{"dbPath", (home.dir() / "second.db").string()}}), "null");
  expect_new("another file");
  open();
  expect_new("back to the first file");

  // The path stays the same while the file behind it changes, so comparing paths alone would
  // wrongly keep the old knowledge base.
  fs::rename(db(), home.dir() / "moved.db");
  write_file(db(), "");  // an empty file is an empty database
  open();
  expect_new("another file at the same path");

  const fs::path folder = ai::embedding_model_dir();
  fs::create_directories(folder);
  // A model without its vocabulary is not usable, so this half of an installation must not cause a
  // new open.
  fs::copy_file(fs::path(PELMORA_TEST_MODELS_DIR) / "bert" / "model.onnx", folder / "model.onnx");
  open();
  EXPECT_EQ(ai::current_knowledge_base(), handle) << "no vocabulary: still the simple embedder";
  fs::copy_file(fs::path(PELMORA_TEST_MODELS_DIR) / "bert" / "vocab.txt", folder / "vocab.txt");
  open();
  expect_new("the model is installed");
  open();
  EXPECT_EQ(ai::current_knowledge_base(), handle);
  // The copy has the same bytes as the installed model, but the rename puts a different file in
  // its place. That is enough to open anew, even though path and content are equal.
  fs::copy_file(fs::path(PELMORA_TEST_MODELS_DIR) / "bert" / "model.onnx", home.dir() / "model-copy.onnx");
  fs::rename(home.dir() / "model-copy.onnx", folder / "model.onnx");
  open();
  expect_new("the model file was replaced");
}

TEST_F(KnowledgeBaseCommands, AddedDocumentsAreListedSearchedAndDeleted) {
  open();
  Json docx_file =
      parsed(call("add_document_to_kb", {{"filePath", (kFixtures / "report.docx").string()}, {"category", "报告"}}));
  ASSERT_TRUE(docx_file.is_object()) << docx_file;
  EXPECT_EQ(docx_file["name"], "report.docx");
  EXPECT_EQ(docx_file["category"], "报告");
  const std::string id = docx_file["id"];
  // A UUID in text form has 36 characters. Index 14 follows 8 digits, a dash, 4 digits and another
  // dash, and holds the version digit.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');  // version 4
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
  std::vector<std::string> keys;
  for (const auto& item : docx_file.items()) keys.push_back(item.key());
  // The vector keeps the order in which the keys were answered, so this pins the field order along
  // with the names.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "category", "content", "created_at"}));
  EXPECT_NE(docx_file["created_at"].get<std::string>().find("+00:00"), std::string::npos);

  Json pdf_file =
      parsed(call("add_document_to_kb", {{"filePath", (kFixtures / "report.pdf").string()}, {"category", ""}}));
  Json empty = add_text("empty.txt", "");
  EXPECT_EQ(empty["content"], "");
  // The same file added twice makes two documents with ids of their own; neither path nor content
  // is used to find duplicates.
  Json twice_a = add_text("same.txt", "同一个文件");
  Json twice_b = add_text("same.txt", "同一个文件");
  EXPECT_NE(twice_a["id"], twice_b["id"]);

  // Five are the docx, the pdf, the empty text and the two equal ones. The last three took
  // add_text's default category, hence the 3 below.
  EXPECT_EQ(listed_ids().size(), 5u);
  // An empty category is a filter like any other and finds the pdf alone; it does not mean "no
  // filter", which is null.
  EXPECT_EQ(listed_ids("\"\""), std::vector<std::string>{pdf_file["id"].get<std::string>()});
  EXPECT_EQ(listed_ids("\"报告\""), std::vector<std::string>{id});
  EXPECT_EQ(listed_ids("\"笔记\"").size(), 3u);
  // Categories match whole and by case: "work" does not find "Work", and the first character of a
  // category does not find the rest.
  add_text("case.txt", "大小写", "Work");
  EXPECT_TRUE(listed_ids("\"work\"").empty());
  EXPECT_TRUE(listed_ids("\"笔\"").empty());

  // A limit of 0 is accepted and answers an empty list, not an error or an unlimited search.
  EXPECT_EQ(call("search_knowledge_base", {{"query", "短视频创作笔记"}, {"limit", 0}}), "[]");
  Json hits = parsed(call("search_knowledge_base", {{"query", "短视频创作笔记"}, {"limit", 2}}));
  ASSERT_EQ(hits.size(), 2u);
  keys.clear();
  for (const auto& item : hits[0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"document", "relevance", "snippet"}));
  // Hits come with the best relevance first.
  EXPECT_GE(hits[0]["relevance"].get<double>(), hits[1]["relevance"].get<double>());

  // Deleting an unknown id counts as success, so a repeated delete does no harm.
  EXPECT_EQ(call("delete_document_from_kb", {{"documentId", "no-such-id"}}), "null");
  EXPECT_EQ(call("delete_document_from_kb", {{"documentId", id}}), "null");
  EXPECT_EQ(listed_ids("\"报告\""), std::vector<std::string>{});
  expect_store_and_list_agree();

  EXPECT_EQ(call("clear_knowledge_base"), "null");
  EXPECT_EQ(call("list_documents"), "[]");
  EXPECT_EQ(call("search_knowledge_base", {{"query", "短视频"}, {"limit", 10}}), "[]");
  expect_store_and_list_agree();
}

TEST_F(KnowledgeBaseCommands, AddFailuresLeaveNothingBehind) {
  open();
  const std::string missing = (home.dir() / "missing.txt").string();
  // Both the wrapping text and the cause are compared, including the path as it was given.
  EXPECT_EQ(call("add_document_to_kb", {{"filePath", missing}, {"category", ""}}),
            "添加文档失败: 文档不存在: " + missing);
  write_file(home.dir() / "sheet.xlsx", "x");
  EXPECT_EQ(call("add_document_to_kb", {{"filePath", (home.dir() / "sheet.xlsx").string()}, {"category", ""}}),
            "添加文档失败: 文档解析失败: 不支持的文档格式: xlsx");

  // The document row fails after the vector was written: neither stays.
  exec_sql(db(), "CREATE TRIGGER refuse BEFORE INSERT ON documents BEGIN SELECT RAISE(ABORT, 'refused'); END");
  write_file(home.dir() / "a.txt", "内容");
  EXPECT_EQ(call("add_document_to_kb", {{"filePath", (home.dir() / "a.txt").string()}, {"category", ""}}),
            "添加文档失败: 向量数据库错误: 向量插入失败: refused");
  // Vector and document row are written as one unit: the refused row takes the vector written
  // before it back out.
  EXPECT_TRUE(query_rows(db(), "SELECT * FROM document_vectors").empty());
  EXPECT_EQ(call("list_documents"), "[]");
}

TEST_F(KnowledgeBaseCommands, FailedDeletesAndClearsChangeNothing) {
  open();
  add_text("a.txt", "第一篇");
  add_text("b.txt", "第二篇");
  // Makes SQLite refuse each delete from documents, whether the command removes one row or all of
  // them. The vectors have no such trigger, so they survive only if the whole step is undone.
  exec_sql(db(), "CREATE TRIGGER keep BEFORE DELETE ON documents BEGIN SELECT RAISE(ABORT, 'kept'); END");
  const std::string first = listed_ids().front();
  EXPECT_EQ(call("delete_document_from_kb", {{"documentId", first}}), "删除文档失败: 向量数据库错误: 数据库错误: kept");
  EXPECT_EQ(call("clear_knowledge_base"), "清除知识库失败: 向量数据库错误: 数据库错误: kept");
  // The list must not run ahead of the store: an entry dropped before the failed delete would be
  // missing here while its row still exists.
  EXPECT_EQ(listed_ids().size(), 2u);
  EXPECT_EQ(query_rows(db(), "SELECT * FROM document_vectors").size(), 2u);
  expect_store_and_list_agree();
}

TEST_F(KnowledgeBaseCommands, SnippetsAreCutAtTwoHundredCharacters) {
  open();
  std::string han;
  // This character takes 3 bytes in UTF-8 and the emoji below takes 4. The limit counts
  // characters, so the expected cuts fall at byte 200 * 3 = 600 and at byte 200 * 4 = 800. A limit
  // counted in bytes would cut much earlier and could split a character.
  for (int i = 0; i < 250; ++i) han += "字";
  std::string emoji;
  for (int i = 0; i < 201; ++i) emoji += "😀";
  // Exactly 200 characters stay whole and get no dots; 201 emoji are one too many and lose the
  // last one to "...".
  const std::pair<std::string, std::string> cases[] = {
      {std::string(200, 'a'), std::string(200, 'a')},
      {std::string(250, 'b'), std::string(200, 'b') + "..."},
      {han, han.substr(0, 200 * 3) + "..."},
      {emoji, emoji.substr(0, 200 * 4) + "..."},
  };
  for (const auto& [content, snippet] : cases) {
    // Clearing between the cases leaves one document at a time, so the single hit is sure to be
    // the one just added.
    ASSERT_EQ(call("clear_knowledge_base"), "null");
    add_text("doc.txt", content);
    Json hits = parsed(call("search_knowledge_base", {{"query", content}, {"limit", 5}}));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["snippet"], snippet);
    // The cut concerns the snippet; the document inside the same hit keeps its full content.
    EXPECT_EQ(hits[0]["document"]["content"], content);
  }
}

TEST_F(KnowledgeBaseCommands, VectorsWithoutAListedDocumentAreLeftOutOfHits) {
  open();
  Json kept = add_text("a.txt", "abc");
  // A vector of the same text under an id that has no document.
  std::string blob = query_rows(db(), "SELECT hex(embedding) FROM document_vectors").at(0).at(0);
  // The copied vector scores the same as the real one, so with a limit of 1 the orphan may take
  // the only place.
  exec_sql(db(), "INSERT INTO document_vectors VALUES ('orphan', X'" + blob + "', 384, 't')");
  Json hits = parsed(call("search_knowledge_base", {{"query", "abc"}, {"limit", 1}}));
  // The orphan came first in the store's order and is dropped: fewer hits than the limit.
  EXPECT_TRUE(hits.empty() || hits[0]["document"]["id"] == kept["id"]);
  // With room for both vectors the real document must appear, and the orphan must still be left
  // out.
  hits = parsed(call("search_knowledge_base", {{"query", "abc"}, {"limit", 10}}));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["document"]["id"], kept["id"]);
  EXPECT_EQ(dump_json(hits[0]["relevance"]), "0.99999994");  // the shortest text of the 32-bit score
}

const char* kTwoDocuments = R"([
  {
    "id": "doc-1",
    "name": "笔记.txt",
    "category": "工作",
    "content": "第一行\n\t\"引号\" \\ \u0001 😀",
    "created_at": "2025-03-01T08:15:30.123456700+00:00"
  },
  {
    "id": "doc-2",
    "name": "",
    "category": "",
    "content": "",
    "created_at": "not checked"
  }
])";

TEST_F(KnowledgeBaseCommands, ExportWritesPrettyJsonByteForByte) {
  open();
  fs::path out = home.dir() / "out" / "export.json";
  fs::create_directories(out.parent_path());
  write_file(out, std::string(5000, 'z'));  // an older, longer file is replaced whole
  EXPECT_EQ(call("export_knowledge_base", {{"exportPath", out.string()}}), "null");
  EXPECT_EQ(read_file(out), "[]");

  // Importing the expected text and exporting it again has to give the same bytes, so neither
  // direction may change escapes, order or spacing.
  ASSERT_EQ(import_text(kTwoDocuments), "null");
  EXPECT_EQ(call("export_knowledge_base", {{"exportPath", out.string()}}), "null");
  EXPECT_EQ(read_file(out), kTwoDocuments);

  // A target that cannot be written answers the system's text and leaves the target as it was.
  fs::create_directories(home.dir() / "a-folder.json" / "inside");
  // The target is an existing folder. The folder inside it shows afterwards that the failed export
  // did not remove or empty it.
  std::string answer = call("export_knowledge_base", {{"exportPath", (home.dir() / "a-folder.json").string()}});
  EXPECT_EQ(answer.rfind("导出知识库失败: IO 错误: ", 0), 0u) << answer;
  EXPECT_TRUE(fs::is_directory(home.dir() / "a-folder.json" / "inside"));
  for (const auto& entry : fs::directory_iterator(home.dir()))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();  // no temporary file left beside it
}

TEST_F(KnowledgeBaseCommands, ExportClearImportRestoresEveryFieldAcrossAReopen) {
  open();
  add_text("a.txt", "第一篇文档。", "工作");
  add_text("b.txt", "Second document", "");
  // The whole answer is kept as text, so ids, timestamps and order must come back as well, not
  // just names and contents.
  const std::string before = call("list_documents");
  fs::path out = home.dir() / "export.json";
  ASSERT_EQ(call("export_knowledge_base", {{"exportPath", out.string()}}), "null");
  ASSERT_EQ(call("clear_knowledge_base"), "null");
  ASSERT_EQ(call("import_knowledge_base", {{"importPath", out.string()}}), "null");
  EXPECT_EQ(call("list_documents"), before);
  // Opening the same file reads the rows again, so the equal list shows that the imported
  // documents reached the file and not just memory.
  open();
  EXPECT_EQ(call("list_documents"), before);
  expect_store_and_list_agree();
}

TEST_F(KnowledgeBaseCommands, ImportReadsOnlyArraysOfDocuments) {
  open();
  const std::string one = R"({"id":"i","name":"n","category":"c","content":"t","created_at":"d"})";
  // Expected texts that end in ": " fix just the part before the parser's own wording. The last
  // case holds bytes that are not UTF-8 and fails as a read error, before any JSON is parsed.
  const std::pair<std::string, std::string> refused[] = {
      {"\xEF\xBB\xBF[]", "导入知识库失败: 数据库错误: 反序列化失败: "},
      {R"([{"id":"i","name":"n","category":"c","content":"t"}])",
       "导入知识库失败: 数据库错误: 反序列化失败: missing field `created_at`"},
      {R"([{"id":"i","name":"n","category":"c","content":5,"created_at":"d"}])",
       "导入知识库失败: 数据库错误: 反序列化失败: invalid type: integer `5`, expected a string"},
      {"[" + one + ",]", "导入知识库失败: 数据库错误: 反序列化失败: "},
      {"[" + one + "] x", "导入知识库失败: 数据库错误: 反序列化失败: "},
      {one, "导入知识库失败: 数据库错误: 反序列化失败: invalid type: map, expected a sequence"},
      {R"([["i","n","c","t"]])",
       "导入知识库失败: 数据库错误: 反序列化失败: invalid length 4, expected struct Document with 5 elements"},
      {R"([{"id":"i","id":"j","name":"n","category":"c","content":"t","created_at":"d"}])",
       "导入知识库失败: 数据库错误: 反序列化失败: duplicate field `id`"},
      {"[\"\xC4\xE3\"]", "导入知识库失败: IO 错误: stream did not contain valid UTF-8"},
  };
  // No refused text may leave a document behind, so all of them run against the same store and the
  // emptiness is checked once afterwards.
  for (const auto& [text, prefix] : refused) {
    std::string answer = import_text(text);
    EXPECT_EQ(answer.rfind(prefix, 0), 0u) << text << " -> " << answer;
  }
  EXPECT_EQ(call("list_documents"), "[]");
  EXPECT_TRUE(query_rows(db(), "SELECT * FROM documents").empty());
  EXPECT_TRUE(query_rows(db(), "SELECT * FROM document_vectors").empty());
  EXPECT_EQ(call("import_knowledge_base", {{"importPath", (home.dir() / "none.json").string()}}),
            "导入知识库失败: IO 错误: No such file or directory");

  // Blanks around the array are fine, in contrast to the stray text and the byte order mark
  // refused above.
  EXPECT_EQ(import_text(" \t\r\n[] \n"), "null");
  // An unknown field such as file_path is ignored. The second document is an array, read in the
  // order id, name, category, content, created_at.
  EXPECT_EQ(import_text(R"([{"file_path":"/x","id":"a","name":"n","category":"c","content":"t","created_at":"d"},)"
                        R"(["b","n2","c2","t2","d2"]])"),
            "null");
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(KnowledgeBaseCommands, ImportingAnIdAgainReplacesItsEntry) {
  open();
  ASSERT_EQ(import_text(kTwoDocuments), "null");
  ASSERT_EQ(import_text(R"([{"id":"doc-1","name":"新","category":"c","content":"新内容","created_at":"d"}])"), "null");
  // The replaced entry moves to the end, as if deleted and added again: doc-1 now follows doc-2.
  // Importing both once more below restores the order of the file.
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"doc-2", "doc-1"}));
  EXPECT_EQ(parsed(call("list_documents")).at(1)["content"], "新内容");
  ASSERT_EQ(import_text(kTwoDocuments), "null");
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"doc-1", "doc-2"}));
  const std::string listed = call("list_documents");
  // The order after the replacements must come from the stored rows too, or the list would change
  // at this open.
  open();
  EXPECT_EQ(call("list_documents"), listed);
  expect_store_and_list_agree();
  Json hits = parsed(call("search_knowledge_base", {{"query", "引号"}, {"limit", 10}}));
  // Two hits for two documents: the replaced versions left no vectors that would count twice, and
  // even the empty document is returned because the limit leaves room.
  EXPECT_EQ(hits.size(), 2u);
}

TEST_F(KnowledgeBaseCommands, AFailingDocumentEndsTheImportLeavingNothingOfIt) {
  open();
  add_text("kept.txt", "导入之前的文档");
  // The trigger refuses doc-2 alone, so doc-1 has already gone in when the import fails.
  exec_sql(db(),
           "CREATE TRIGGER refuse BEFORE INSERT ON documents WHEN NEW.id = 'doc-2' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(import_text(kTwoDocuments), "导入知识库失败: 向量数据库错误: 向量插入失败: refused");
  // The one remaining document is the earlier one. An import is taken whole or not at all, so
  // doc-1 had to be taken out again.
  EXPECT_EQ(listed_ids().size(), 1u);
  expect_store_and_list_agree();
}

TEST_F(KnowledgeBaseCommands, AnEmbeddingFailureStoresNothing) {
  // A model that loads but whose output cannot be read: every embedding fails.
  fs::copy(fs::path(PELMORA_TEST_MODELS_DIR) / "int64-output", ai::embedding_model_dir(), fs::copy_options::recursive);
  // Opening succeeds, because the faulty output does not show until a text is embedded. The model
  // files have to be in place before this call, which picks the embedder.
  open();
  std::string answer = import_text(kTwoDocuments);
  EXPECT_EQ(answer.rfind("导入知识库失败: ONNX 嵌入错误: Inference failed: ", 0), 0u) << answer;
  write_file(home.dir() / "a.txt", "内容");
  answer = call("add_document_to_kb", {{"filePath", (home.dir() / "a.txt").string()}, {"category", ""}});
  EXPECT_EQ(answer.rfind("添加文档失败: ONNX 嵌入错误: Inference failed: ", 0), 0u) << answer;
  // A search embeds its query first, so it fails the same way even though the store is empty.
  answer = call("search_knowledge_base", {{"query", "内容"}, {"limit", 3}});
  EXPECT_EQ(answer.rfind("搜索失败: ONNX 嵌入错误: Inference failed: ", 0), 0u) << answer;
  // The embedding failed for both the import and the added file, so neither the list nor the two
  // tables may hold a trace of them.
  EXPECT_EQ(call("list_documents"), "[]");
  EXPECT_TRUE(query_rows(db(), "SELECT * FROM documents").empty());
  EXPECT_TRUE(query_rows(db(), "SELECT * FROM document_vectors").empty());
}

}  // namespace
}  // namespace pelmora
