/*
 * Runs the commands that report, download, delete and show the embedding model, and checks what
 * they do to the model folder and to the open knowledge base. A temporary home holds both, and a
 * local HTTP server plays the download mirror, with a chosen behaviour for each file. Downloads
 * are judged by their answer, their progress events and the files left behind. Which model is in
 * use shows in the width of a newly stored vector: 384 without the model and 24 with the tiny one.
 * The mirror must be set up before a download starts, because it installs the address that the
 * command reads.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "ai/knowledge/embedding_model_folder.hpp"
#include "ipc/events.hpp"
#include "models/model_download_settings.hpp"
#include "support/call_command.hpp"
#include "support/eventually.hpp"
#include "support/recording_event_sink.hpp"
#include "support/scripts.hpp"
#include "support/sqlite_peek.hpp"
#include "support/stand_in.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::query_rows;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

constexpr const char* kRepository = "/Tolvik/bge-small-zh-v1.5/resolve/main";
const fs::path kTinyModel = fs::path(PELMORA_TEST_MODELS_DIR) / "bert";

// Puts success and failure into one string, so that a test can compare either in one line and a
// mismatch prints the actual text. A success without a value reads "null".
std::string answer_text(const ipc::Answer& answer) { return answer.ok() ? dump_json(*answer) : answer.error(); }

// The status is compared as text, so the order of its fields counts too. Only `is_installed`
// varies.
std::string status_json(bool installed) {
  return std::string(R"({"name":"BGE-small-zh-v1.5","description":"智源研究院，中文语义嵌入模型，用于知识库搜索",)") +
         R"("size_mb":90,"is_installed":)" + (installed ? "true" : "false") + "}";
}

// Length announces the size and Chunked does not. CutShort and Stall both announce the full size
// but send half of it, so 1000 bytes become 500; the first then breaks off, the second goes
// silent.
enum class Way { Length, Chunked, NotFound, CutShort, Stall };

// The model mirror: each file served one way; the stalled reply waits on `gate`.
class Mirror {
 public:
  Mirror() {
    // The group in the pattern catches the path below the repository, such as "onnx/model.onnx",
    // which is the key under which the file is kept.
    server_.server().Get(std::string(kRepository) + "/(.+)", [this](const httplib::Request& req, httplib::Response& res) {
      serve(req.matches[1], res);
    });
    server_.start();
    // This call also installs the mirror's address, so it has to follow the start of the server,
    // which settles the port.
    limit_stalls_to(testing::kStateDeadline);
    set("onnx/model.onnx", Way::Length, read_file(kTinyModel / "model.onnx"));
    set("onnx/model_quantized.onnx", Way::NotFound, "");
    set("vocab.txt", Way::Length, read_file(kTinyModel / "vocab.txt"));
    set("config.json", Way::Chunked, R"({"hidden_size":24})");
  }
  ~Mirror() {
    // A stalled reply would keep the server from stopping, so the gate opens first. The server is
    // then stopped by hand because the mutex and the files are declared after it and would
    // otherwise be destroyed while a handler could still use them.
    gate.open();
    server_.stop();
  }
  // Short only where a case waits for it: elsewhere a loaded machine must not be
  // taken for a stalled server.
  void limit_stalls_to(std::chrono::seconds limit) {
    // The settings are built anew and installed whole, so the mirror's address has to be set again
    // with every change of the limit.
    models::ModelDownloadSettings downloads;
    downloads.mirror_base = server_.base_url();
    downloads.stall_timeout = limit;
    install_settings(downloads);
  }
  void set(const std::string& path, Way way, std::string body) {
    // A test may change a file between two downloads while the server's threads are running, so
    // access to the map is locked.
    std::lock_guard lock(mutex_);
    files_[path] = {way, std::move(body)};
  }

  testing::Gate gate;

 private:
  void serve(const std::string& path, httplib::Response& res) {
    std::pair<Way, std::string> file;
    {
      std::lock_guard lock(mutex_);
      // A file that was never set is answered like one marked NotFound.
      if (!files_.count(path)) {
        res.status = 404;
        return;
      }
      // Copied under the lock and served after its release, so a slow reply does not block a
      // change to the files.
      file = files_.at(path);
    }
    std::string body = file.second;
    switch (file.first) {
      case Way::Length: res.set_content(body, "application/octet-stream"); break;
      case Way::Chunked:
        // The body is captured by value because the provider runs after this function has
        // returned. Without an announced size, done() is what tells the client that the reply is
        // complete.
        res.set_chunked_content_provider("application/json", [body](std::size_t, httplib::DataSink& sink) {
          sink.write(body.data(), body.size());
          sink.done();
          return true;
        });
        break;
      case Way::NotFound: res.status = 404; break;
      case Way::CutShort:
      case Way::Stall:
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [this, body, way = file.first](std::size_t, std::size_t, httplib::DataSink& sink) {
                                   // Half the announced bytes go out, and returning false then
                                   // ends the connection, so the client can tell that the rest is
                                   // missing.
                                   sink.write(body.data(), body.size() / 2);
                                   if (way == Way::Stall) gate.wait();
                                   return false;
                                 });
        break;
    }
  }

  testing::StandIn server_;
  std::mutex mutex_;
  std::map<std::string, std::pair<Way, std::string>> files_;
};

class EmbeddingModelCommands : public ::testing::Test {
 protected:
  void SetUp() override { ipc::set_event_sink(events); }
  void TearDown() override { ipc::set_event_sink(nullptr); }

  fs::path model_folder() const { return ai::embedding_model_dir(); }
  fs::path default_db() const { return home.data_home() / "com.zaliqo.pelmora" / "knowledge_base.db"; }
  std::vector<std::string> event_lines() const {
    std::vector<std::string> lines;
    // Turns each event into one line of file, bytes so far, total, progress and status, such as
    // "vocab.txt 0 0 0.0 downloading". Numbers keep their JSON form, so 0 and 0.0 stay distinct.
    for (const auto& [name, payload] : events->events()) {
      EXPECT_EQ(name, "embedding-model-progress");
      lines.push_back(payload["file_name"].get<std::string>() + " " + dump_json(payload["downloaded_bytes"]) + " " +
                      dump_json(payload["total_bytes"]) + " " + dump_json(payload["progress"]) + " " +
                      payload["status"].get<std::string>());
    }
    return lines;
  }
  // The length of the vectors stored for documents added now.
  std::string width_of_a_new_vector() {
    // Each call adds one more document to the open knowledge base, which a test that counts
    // documents has to allow for.
    write_file(home.dir() / "probe.txt", "hello world");
    EXPECT_TRUE(call_command("add_document_to_kb", R"({"filePath":")" + (home.dir() / "probe.txt").string() +
                                                       R"(","category":""})")
                    .ok());
    // Reads the default file directly and takes the newest row, so vectors of another width stored
    // earlier do not matter. The result is meaningful only while the default knowledge base is the
    // open one.
    auto rows = query_rows(default_db(), "SELECT dimension FROM document_vectors ORDER BY rowid DESC LIMIT 1");
    return rows.empty() ? "" : rows[0][0];
  }

  TempHome home;
  std::shared_ptr<testing::RecordingEventSink> events = std::make_shared<testing::RecordingEventSink>();
};

TEST_F(EmbeddingModelCommands, StatusNeedsModelAndVocabulary) {
  EXPECT_EQ(answer_text(call_command("get_embedding_model_status")), status_json(false));
  // Empty files are enough: the status looks for their presence and not for a usable model. One of
  // the two alone does not count as installed.
  write_file(model_folder() / "model.onnx", "");
  EXPECT_EQ(answer_text(call_command("get_embedding_model_status")), status_json(false));
  write_file(model_folder() / "vocab.txt", "");
  EXPECT_EQ(answer_text(call_command("get_embedding_model_status")), status_json(true));
}

TEST_F(EmbeddingModelCommands, ADownloadSwitchesTheKnowledgeBaseToTheModel) {
  Mirror mirror;
  // An empty path opens the default file, the one whose vectors are read back here.
  ASSERT_EQ(answer_text(call_command("init_knowledge_base", R"({"dbPath":""})")), "null");
  EXPECT_EQ(width_of_a_new_vector(), "384");

  EXPECT_EQ(answer_text(call_command("download_embedding_model")), "null");
  const std::string model_size = std::to_string(fs::file_size(kTinyModel / "model.onnx"));
  const std::string vocab_size = std::to_string(fs::file_size(kTinyModel / "vocab.txt"));
  // Every file opens with a line of zeros, before its size is known. The lines follow the order in
  // which the files are fetched.
  std::vector<std::string> expected = {"model.onnx 0 0 0.0 downloading"};
  // The tiny model is smaller than one step of 102,400 bytes: only its end is reported.
  expected.push_back("model.onnx " + model_size + " " + model_size + " 1.0 downloading");
  expected.push_back("model.onnx " + model_size + " " + model_size + " 1.0 completed");
  expected.push_back("model_quantized.onnx 0 0 0.0 downloading");  // refused: nothing more
  expected.push_back("vocab.txt 0 0 0.0 downloading");
  expected.push_back("vocab.txt " + vocab_size + " " + vocab_size + " 1.0 downloading");
  expected.push_back("vocab.txt " + vocab_size + " " + vocab_size + " 1.0 completed");
  expected.push_back("config.json 0 0 0.0 downloading");
  expected.push_back("config.json 0 0 1.0 completed");  // no length announced: 0 of 0
  EXPECT_EQ(event_lines(), expected);
  EXPECT_EQ(read_file(model_folder() / "config.json"), R"({"hidden_size":24})");
  // The quantized model is optional: its 404 leaves no file and does not fail the command.
  EXPECT_FALSE(fs::exists(model_folder() / "model_quantized.onnx"));
  EXPECT_EQ(answer_text(call_command("get_embedding_model_status")), status_json(true));

  // Reopened on the default file with the model: its documents kept, new vectors of the model's width.
  EXPECT_EQ(width_of_a_new_vector(), "24");
  auto listed = call_command("list_documents");
  ASSERT_TRUE(listed.ok());
  // Two documents, one from each width check: the one added before the switch is still there.
  EXPECT_EQ(listed->size(), 2u);
}

TEST_F(EmbeddingModelCommands, ARefusedRequiredFileFailsAndChangesNothing) {
  Mirror mirror;
  mirror.set("vocab.txt", Way::NotFound, "");
  // Opening another file makes a reopen visible, because a reopen would create the default file.
  fs::path other = home.dir() / "other.db";
  ASSERT_EQ(answer_text(call_command("init_knowledge_base", R"({"dbPath":")" + other.string() + R"("})")), "null");

  EXPECT_EQ(answer_text(call_command("download_embedding_model")), "下载 vocab.txt 失败: HTTP 404 Not Found");
  auto lines = event_lines();
  // The size is checked first, since an index of size minus 2 would wrap round on a shorter list.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "vocab.txt 0 0 0.0 downloading");
  EXPECT_EQ(lines.back(), "vocab.txt 0 0 0.0 failed");
  // Nothing goes into place unless every required file arrived whole.
  EXPECT_FALSE(fs::exists(model_folder() / "model.onnx"));
  // Not reopened: the knowledge base on the other file is still the open one.
  EXPECT_FALSE(fs::exists(default_db()));
  EXPECT_EQ(answer_text(call_command("list_documents")), "[]");
}

TEST_F(EmbeddingModelCommands, CutAndStalledTransfersKeepAWorkingModel) {
  Mirror mirror;
  ASSERT_EQ(answer_text(call_command("download_embedding_model")), "null");
  // The bytes of the working model are kept to compare against after a failed download.
  const std::string installed = read_file(model_folder() / "model.onnx");

  mirror.set("onnx/model.onnx", Way::CutShort, installed);
  std::string answer = answer_text(call_command("download_embedding_model"));
  // Only the start of the message is fixed; the reason after it is not part of this check.
  EXPECT_EQ(answer.rfind("下载错误: ", 0), 0u) << answer;
  EXPECT_EQ(read_file(model_folder() / "model.onnx"), installed);

  // The model is served whole again so that the failure comes from the last file, after the others
  // have arrived.
  mirror.set("onnx/model.onnx", Way::Length, installed);
  mirror.set("config.json", Way::Stall, std::string(1000, 'c'));
  mirror.limit_stalls_to(std::chrono::seconds(1));
  answer = answer_text(call_command("download_embedding_model"));
  // Opened only after the command has answered, so nothing but the time limit can have ended the
  // wait. It then frees the handler.
  mirror.gate.open();
  EXPECT_EQ(answer, "下载错误: transfer stalled: nothing received for 1s");
  // The earlier file survives: the 500 bytes that did arrive were not put in its place.
  EXPECT_EQ(read_file(model_folder() / "config.json"), R"({"hidden_size":24})");
  for (const auto& entry : fs::directory_iterator(model_folder()))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();  // no part file left
}

TEST_F(EmbeddingModelCommands, DeleteReopensTheDefaultKnowledgeBase) {
  fs::path other = home.dir() / "other.db";
  ASSERT_EQ(answer_text(call_command("init_knowledge_base", R"({"dbPath":")" + other.string() + R"("})")), "null");
  // This document exists only in the other file, so an empty list later proves that a different
  // knowledge base is open.
  write_file(home.dir() / "a.txt", "只在另一个文件里");
  ASSERT_TRUE(call_command("add_document_to_kb", R"({"filePath":")" + (home.dir() / "a.txt").string() +
                                                      R"(","category":""})")
                  .ok());

  EXPECT_EQ(answer_text(call_command("delete_embedding_model")), "null");  // no folder: no error
  EXPECT_TRUE(fs::exists(default_db()));
  EXPECT_EQ(answer_text(call_command("list_documents")), "[]");

  // Installs the tiny model by copying it, without a download, so that there is a folder to
  // delete.
  fs::copy(kTinyModel, model_folder(), fs::copy_options::recursive);
  EXPECT_EQ(answer_text(call_command("get_embedding_model_status")), status_json(true));
  EXPECT_EQ(answer_text(call_command("delete_embedding_model")), "null");
  EXPECT_FALSE(fs::exists(model_folder()));
  // Back to the width used without a model, so the reopened knowledge base no longer uses the
  // deleted one.
  EXPECT_EQ(width_of_a_new_vector(), "384");

  // A reopen that fails is the command's answer.
  fs::remove(default_db());
  // A folder at the path of the database file makes opening it fail.
  fs::create_directories(default_db());
  std::string answer = answer_text(call_command("delete_embedding_model"));
  EXPECT_EQ(answer.rfind("初始化知识库失败: 向量数据库错误: 数据库连接失败: ", 0), 0u) << answer;
}

TEST_F(EmbeddingModelCommands, OpenShowsTheModelFolderOrTheModelsFolder) {
  fs::path record = home.dir() / "opened";
  // A script of the same name placed first on the PATH takes the call and records its arguments,
  // one on each line. It writes to a temporary name and renames it, so the waiting test never
  // reads a half-written record.
  testing::write_shell_script(home.dir() / "bin" / "xdg-open",
                              "printf '%s\\n' \"$@\" > \"" + record.string() + ".tmp\"\nmv \"" + record.string() +
                                  ".tmp\" \"" + record.string() + "\"");
  ::setenv("PATH", ((home.dir() / "bin").string() + ":" + ::getenv("PATH")).c_str(), 1);
  auto opened = [&] {
    // The viewer may still be running when the command answers, so the record is awaited. It is
    // removed after reading, so the next call cannot pick up an old one.
    testing::eventually([&] { return fs::exists(record); });
    std::string text = read_file(record);
    fs::remove(record);
    return text;
  };

  EXPECT_EQ(answer_text(call_command("open_embedding_models_dir")), "null");
  EXPECT_EQ(opened(), model_folder().parent_path().string() + "\n");
  // The parent folder is created if need be so that it can be shown, but the model folder itself
  // is not.
  EXPECT_TRUE(fs::is_directory(model_folder().parent_path()));
  EXPECT_FALSE(fs::exists(model_folder()));

  fs::create_directories(model_folder());
  EXPECT_EQ(answer_text(call_command("open_embedding_models_dir")), "null");
  EXPECT_EQ(opened(), model_folder().string() + "\n");

  ::setenv("PATH", (home.dir() / "empty-bin").c_str(), 1);
  // The PATH now holds nothing but a folder that does not exist, so no viewer can be found and the
  // command has to report it.
  std::string answer = answer_text(call_command("open_embedding_models_dir"));
  EXPECT_EQ(answer.rfind("无法打开目录: ", 0), 0u) << answer;
}

}  // namespace
}  // namespace pelmora
