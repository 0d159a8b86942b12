/*
 * Checks the commands that report, download, delete and show the speech recognition model, using a
 * temporary home and a local HTTP server in place of the download mirror. The fixture installs a
 * recording event sink before each test, so progress events sent during call_command can be
 * compared in order with the answer. Most tests plant files in the model folder, run a command and
 * look at both its answer and what is left on disk. The last test repeats the main cases through
 * the executable, where results are seen as exit code, stdout and stderr.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "ipc/events.hpp"
#include "models/model_download_settings.hpp"
#include "models/model_folder_claim.hpp"
#include "support/call_command.hpp"
#include "support/eventually.hpp"
#include "support/recording_event_sink.hpp"
#include "support/run_pelmora.hpp"
#include "support/scripts.hpp"
#include "support/stand_in.hpp"
#include "support/temp_home.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::invoke_pelmora;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

constexpr const char* kModelPath = "/Brenqa/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main/";

// This build recognises on the CPU: the status says so, and claims no GPU.
std::string status_json(bool installed) {
  // Compared as text, so key order and spacing count; only is_installed varies.
  return std::string(R"({"name":"SenseVoice Small","description":"阿里通义实验室，支持中/英/日/韩/粤语",)") +
         R"("size_mb":900,"languages":["中文","英语","日语","韩语","粤语"],"is_installed":)" +
         (installed ? "true" : "false") + R"(,"gpu_supported":false})";
}

// Folds value and error into one string, so a single comparison covers either outcome and a failed
// check prints the error text.
std::string answer_text(const ipc::Answer& answer) { return answer.ok() ? dump_json(*answer) : answer.error(); }

// Shared set-up for the tests below. The sink is global, so TearDown takes it out again while
// `events` is still alive; otherwise later tests would go on recording into this one.
class ModelCommands : public ::testing::Test {
 protected:
  void SetUp() override { ipc::set_event_sink(events); }
  void TearDown() override { ipc::set_event_sink(nullptr); }

  // The model lives one level below the folder that open_models_dir shows. The delete test relies
  // on this to tell the model's files from their neighbours.
  fs::path asr() const { return home.root() / "models" / "asr"; }
  fs::path model_folder() const { return asr() / "sense-voice"; }

  // Puts the opener stand-in first on PATH; it writes its arguments to `opened`.
  fs::path fake_opener() {
    fs::path record = home.dir() / "opened";
    testing::write_shell_script(home.dir() / "bin" / "xdg-open", "printf '%s\\n' \"$@\" > \"" + record.string() +
                                                                     ".tmp\"\nmv \"" + record.string() + ".tmp\" \"" +
                                                                     record.string() + "\"");
    ::setenv("PATH", ((home.dir() / "bin").string() + ":" + ::getenv("PATH")).c_str(), 1);
    return record;
  }

  TempHome home;
  std::shared_ptr<testing::RecordingEventSink> events = std::make_shared<testing::RecordingEventSink>();
};

TEST_F(ModelCommands, StatusFollowsTheInstalledTest) {
  EXPECT_EQ(answer_text(call_command("get_model_status")), status_json(false));
  EXPECT_EQ(answer_text(call_command("check_model_exists")), "false");

  // A model file alone does not count as installed. Below, tokens.txt with model.int8.onnx does,
  // so either model file name serves, and empty files are enough because only their presence is
  // tested.
  write_file(model_folder() / "model.onnx", "");
  EXPECT_EQ(answer_text(call_command("check_model_exists")), "false");  // no tokens.txt

  fs::remove(model_folder() / "model.onnx");
  write_file(model_folder() / "tokens.txt", "");
  write_file(model_folder() / "model.int8.onnx", "");
  EXPECT_EQ(answer_text(call_command("get_model_status")), status_json(true));
  EXPECT_EQ(answer_text(call_command("check_model_exists")), "true");
  // Asking for the status sends no events.
  EXPECT_TRUE(events->events().empty());
}

TEST_F(ModelCommands, DownloadSendsEachStepAsAnEvent) {
  testing::StandIn mirror;
  // Atomic because the server's handler reads it on another thread while the test changes it.
  std::atomic<bool> tokens_missing = false;
  // set_content sends a Content-Length, so the events for this file can give 1000 as the total.
  mirror.server().Get(std::string(kModelPath) + "model.onnx", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(1000, 'm'), "application/octet-stream");
  });
  mirror.server().Get(std::string(kModelPath) + "tokens.txt", [&](const httplib::Request&, httplib::Response& res) {
    if (tokens_missing) {
      res.status = 404;
      return;
    }
    // Chunked replies carry no length. The total stays 0 and no byte count is reported, so
    // tokens.txt has just two events, and the completed one shows 0 bytes with progress 1.0.
    res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      sink.write("a 0\nb 1\n", 8);
      sink.done();
      return true;
    });
  });
  mirror.start();
  // Points the downloader at the local server; it must be installed before download_model runs.
  models::ModelDownloadSettings downloads;
  downloads.mirror_base = mirror.base_url();
  install_settings(downloads);

  auto answer = call_command("download_model");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(dump_json(*answer), "null");
  std::vector<std::string> lines;
  // One string per event lets a single comparison check number, order and content.
  for (const auto& [name, payload] : events->events()) lines.push_back(name + " " + dump_json(payload));
  const std::string event = "model-download-progress ";
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                event + R"({"file_name":"model.onnx","downloaded_bytes":0,"total_bytes":0,"progress":0.0,"status":"downloading"})",
                event + R"({"file_name":"model.onnx","downloaded_bytes":1000,"total_bytes":1000,"progress":1.0,"status":"downloading"})",
                event + R"({"file_name":"model.onnx","downloaded_bytes":1000,"total_bytes":1000,"progress":1.0,"status":"completed"})",
                event + R"({"file_name":"tokens.txt","downloaded_bytes":0,"total_bytes":0,"progress":0.0,"status":"downloading"})",
                event + R"({"file_name":"tokens.txt","downloaded_bytes":0,"total_bytes":0,"progress":1.0,"status":"completed"})"}));
  EXPECT_EQ(read_file(model_folder() / "tokens.txt"), "a 0\nb 1\n");
  EXPECT_EQ(answer_text(call_command("get_model_status")), status_json(true));

  // Refused: a "failed" event and the status in the answer; the installed model stays.
  tokens_missing = true;
  // Drops the events of the first download, so the count below covers the refused one alone: five
  // again, the last being the failure on tokens.txt.
  events->clear();
  answer = call_command("download_model");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "下载失败: HTTP 404 Not Found");
  auto sent = events->events();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(dump_json(sent.back().second),
            R"({"file_name":"tokens.txt","downloaded_bytes":0,"total_bytes":0,"progress":0.0,"status":"failed"})");
  EXPECT_EQ(read_file(model_folder() / "tokens.txt"), "a 0\nb 1\n");
}

TEST_F(ModelCommands, DeleteRemovesTheModelFolderOnlyAndWaitsForADownload) {
  // Deleting a model that is not there succeeds.
  EXPECT_EQ(answer_text(call_command("delete_asr_model")), "null");  // nothing there

  write_file(model_folder() / "tokens.txt", "t");
  write_file(model_folder() / "model.onnx", "m");
  write_file(asr() / "notes.txt", "kept");
  {
    // While a download holds the folder, neither a removal nor a second download touches it.
    auto held = models::ModelFolderClaim::take(model_folder());
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(answer_text(call_command("delete_asr_model")), "删除模型失败: 模型正在下载中");
    EXPECT_EQ(answer_text(call_command("download_model")), "模型正在下载中");
    // Only changes are held off; the installed check still answers while the folder is claimed.
    EXPECT_EQ(answer_text(call_command("check_model_exists")), "true");
  }
  // The refused download gave up before its first progress event.
  EXPECT_TRUE(events->events().empty());

  EXPECT_EQ(answer_text(call_command("delete_asr_model")), "null");
  EXPECT_FALSE(fs::exists(model_folder()));
  // The delete stops at the model's own folder, so files beside it in the parent stay.
  EXPECT_EQ(read_file(asr() / "notes.txt"), "kept");
  EXPECT_EQ(answer_text(call_command("get_model_status")), status_json(false));
  EXPECT_EQ(answer_text(call_command("check_model_exists")), "false");
}

TEST_F(ModelCommands, OpenModelsDirCreatesAndShowsTheSpeechModelFolder) {
  fs::path record = fake_opener();
  // The folder does not exist yet; the command makes it before starting the opener.
  EXPECT_EQ(answer_text(call_command("open_models_dir")), "null");
  EXPECT_TRUE(fs::is_directory(asr()));
  // The opener runs detached; wait (bounded) for it to have been started.
  testing::eventually([&] { return fs::exists(record); });
  EXPECT_EQ(read_file(record), asr().string() + "\n");
}

TEST_F(ModelCommands, OpenModelsDirWithoutAnOpener) {
  // With only an empty folder on PATH the opener cannot be found, and the system's error text
  // comes back behind the command's prefix.
  fs::create_directories(home.dir() / "empty-bin");
  ::setenv("PATH", (home.dir() / "empty-bin").c_str(), 1);
  EXPECT_EQ(answer_text(call_command("open_models_dir")), "IO 错误: No such file or directory");
}

TEST_F(ModelCommands, ThroughTheExecutable) {
  auto out = invoke_pelmora("get_model_status");
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out, status_json(false) + "\n");

  out = invoke_pelmora("check_model_exists");
  EXPECT_EQ(out.out, "false\n");

  // tokens.txt alone is not an installed model, yet the delete still removes the folder, so
  // leftovers of a partial model can be cleared this way.
  write_file(model_folder() / "tokens.txt", "t");
  out = invoke_pelmora("delete_asr_model");
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out, "null\n");
  EXPECT_FALSE(fs::exists(model_folder()));

  // Changes PATH in this process, and the executable started next inherits it.
  fs::path record = fake_opener();
  out = invoke_pelmora("open_models_dir");
  EXPECT_EQ(out.exit_code, 0) << out.err;
  testing::eventually([&] { return fs::exists(record); });
  EXPECT_EQ(read_file(record), asr().string() + "\n");

  // Nothing can be created below a data home that is a file: no request, no event.
  fs::remove_all(home.data_home());
  write_file(home.data_home(), "a file instead of the data home");
  out = invoke_pelmora("download_model");
  EXPECT_EQ(out.exit_code, 1);
  // Searched for instead of compared whole, because start-up may print its own complaints about
  // the unusable data home to stderr first.
  EXPECT_NE(out.err.find("创建目录失败: Not a directory\n"), std::string::npos) << out.err;
  EXPECT_EQ(out.err.find("event model-download-progress"), std::string::npos) << out.err;
  // The opener from above is still on PATH, so this failure comes from creating the folder.
  out = invoke_pelmora("open_models_dir");
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_NE(out.err.find("IO 错误: Not a directory\n"), std::string::npos) << out.err;
}

}  // namespace
}  // namespace pelmora
