/*
 * Runs whole model downloads against a loopback HTTP server and checks the answer, the progress
 * steps and what is left on disk. Mirror starts the server and installs settings that point at it,
 * so it must exist before a plan is built. set() then gives each file a body and a manner of
 * serving, and download() runs a plan and collects its steps as text lines. The main rule checked
 * is all or nothing: the model folder changes only when every required file has arrived.
 */
#include "models/model_download.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <future>
#include <map>
#include <set>

#include "core/speech/asr_engine.hpp"
#include "models/delete_model_folder.hpp"
#include "models/model_download_settings.hpp"
#include "models/model_folder_claim.hpp"
#include "models/speech_model.hpp"
#include "support/eventually.hpp"
#include "support/stand_in.hpp"
#include "support/temp_home.hpp"
#include "utils/json/json.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::models {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The trailing slash matters, since file names are appended directly. It has to equal the path in
// the speech model's URLs, or the requests miss the mirror's route.
constexpr const char* kModelPath = "/Brenqa/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main/";

// How the mirror serves one file.
enum class Way { Length, Chunked, NotFound, Redirect, BadRedirect, CutShort, StallMidBody, Silent, Held };

// A loopback mirror: each file name under the speech model's path is served its own way.
class Mirror {
 public:
  // Only a case that waits for the stall limit gets a short one: elsewhere a loaded
  // machine must not be taken for a stalled server.
  explicit Mirror(std::chrono::seconds stall_limit = testing::kStateDeadline) {
    server_.server().Get(std::string(kModelPath) + "([^/]+)", [this](const httplib::Request& req, httplib::Response& res) {
      serve(req.matches[1], res);
    });
    // Target of Way::Redirect: it hands out the whole body whatever way the name is set to, so
    // following the redirect gives the same steps as a plain reply.
    server_.server().Get("/moved/([^/]+)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(bodies_.at(req.matches[1]), "application/octet-stream");
    });
    server_.start();
    ModelDownloadSettings downloads;
    downloads.mirror_base = server_.base_url();
    downloads.connect_timeout = std::chrono::seconds(5);
    downloads.stall_timeout = stall_limit;
    // Chunks well below the 102,400-byte steps of the progress events.
    downloads.receive_buffer_bytes = 16 * 1024;
    install_settings(downloads);
  }
  ~Mirror() {
    gate.open();  // a held reply lets go before the server stops
    server_.stop();
  }

  // Call this before the download asks for the name: serve() looks both maps up with at(), which
  // throws for a name never set. A second call replaces the entry, so one mirror can serve a file
  // differently in two downloads.
  void set(const std::string& name, Way way, std::string body) {
    std::lock_guard lock(mutex_);
    ways_[name] = way;
    bodies_[name] = std::move(body);
  }
  std::size_t requests_for(const std::string& name) const {
    return server_.seen_at(std::string(kModelPath) + name).size();
  }
  // Blocks until a request for `name` has come in (for a held reply).
  void wait_for_request(const std::string& name) {
    // Names are never taken out of arrived_, so a request that came before this call counts too.
    // When the deadline passes the wait just ends, without a failure of its own.
    std::unique_lock lock(mutex_);
    arrived_cv_.wait_for(lock, testing::kStateDeadline, [&] { return arrived_.count(name) != 0; });
  }

  testing::Gate gate;

 private:
  void serve(const std::string& name, httplib::Response& res) {
    std::string body;
    Way way;
    {
      // Everything the reply needs is copied under the lock, which ends before the switch. A reply
      // waiting at the gate therefore does not block set() or another file's request.
      std::lock_guard lock(mutex_);
      arrived_.insert(name);
      body = bodies_.at(name);
      way = ways_.at(name);
    }
    arrived_cv_.notify_all();
    const std::size_t half = body.size() / 2;
    switch (way) {
      case Way::Length: res.set_content(body, "application/octet-stream"); break;
      case Way::Chunked:
        // The body is captured by value because the provider runs after serve() has returned.
        // Chunked encoding sends no Content-Length, so the client learns the size only at the end;
        // 1000 bytes go out as 333 and 667.
        res.set_chunked_content_provider("application/octet-stream", [body](std::size_t, httplib::DataSink& sink) {
          sink.write(body.data(), body.size() / 3);
          sink.write(body.data() + body.size() / 3, body.size() - body.size() / 3);
          sink.done();
          return true;
        });
        break;
      case Way::NotFound:
        res.status = 404;
        res.set_content("no such file", "text/plain");
        break;
      case Way::Redirect:
        res.set_redirect("/moved/" + name);
        res.set_content("moved", "text/plain");  // the redirect's own body is not the file's
        break;
      case Way::BadRedirect: res.set_redirect("file:///etc/passwd"); break;
      case Way::CutShort:
        // The header announces the full length although only half is written, which is how the
        // client can tell a cut body from a complete one. Of 1000 bytes 500 are missing, of 500
        // bytes 250.
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [body, half](std::size_t, std::size_t, httplib::DataSink& sink) {
                                   sink.write(body.data(), half);
                                   return false;  // the connection closes with the rest missing
                                 });
        break;
      case Way::StallMidBody:
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [this, body, half](std::size_t, std::size_t, httplib::DataSink& sink) {
                                   sink.write(body.data(), half);
                                   gate.wait();
                                   return false;
                                 });
        break;
      // The handler has not returned, so not even a status line is sent while it waits. That is
      // why this case fails as a request and not as a body transfer.
      case Way::Silent: gate.wait(); break;
      case Way::Held:
        gate.wait();
        res.set_content(body, "application/octet-stream");
        break;
    }
  }

  // Members are destroyed in reverse order, so the maps and the mutex go before this one. The
  // destructor therefore stops the server itself, while what its handlers use still exists.
  testing::StandIn server_;
  // mutex_ guards ways_, bodies_ and arrived_, which the test's thread and the server's threads
  // share.
  std::map<std::string, Way> ways_;
  std::map<std::string, std::string> bodies_;
  std::mutex mutex_;
  std::condition_variable arrived_cv_;
  std::set<std::string> arrived_;
};

// Text form of a step, so that expected steps can be written as plain lines: file, bytes so far,
// total, fraction, status.
std::string step_line(const ModelDownloadStep& step) {
  return step.file_name + " " + std::to_string(step.downloaded_bytes) + " " + std::to_string(step.total_bytes) + " " +
         float_shortest_text(step.progress) + " " + std::string(status_name(step.status));
}

struct DownloadRun {
  Result<void> answer;
  std::vector<std::string> steps;
};

DownloadRun download(const ModelDownloadPlan& plan) {
  // The callback shares ownership of the list, so it stays valid for as long as the callback is
  // kept.
  auto steps = std::make_shared<std::vector<std::string>>();
  CancelFlag cancel;
  auto answer = download_model_files(
      plan, [steps](const ModelDownloadStep& step) { steps->push_back(step_line(step)); }, cancel);
  return DownloadRun{std::move(answer), *steps};
}

// Every entry of the folder by name, with its contents.
std::map<std::string, std::string> folder_contents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  // A missing folder leaves the map empty instead of throwing, so an absent folder and an empty
  // one look the same to the checks. A subfolder is listed too, with empty contents.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) out[entry.path().filename().string()] = read_file(entry);
  return out;
}

// Both bodies are far below the 102,400-byte reporting step, so with a known total each gives a
// single progress step, at its end. Different lengths and letters show up if the files are
// swapped.
const std::string kModel(1000, 'm');
const std::string kTokens(500, 't');
const std::map<std::string, std::string> kOldModel = {{"model.onnx", "old model"}, {"tokens.txt", "old tokens"}};

struct Row {
  const char* name;
  Way model;
  Way tokens;
  bool had_model;            // an installed model was there before
  std::string answer;        // empty: success
  std::vector<std::string> steps;
};

TEST(ModelDownload, MirrorTable) {
  const std::vector<std::string> model_done = {"model.onnx 0 0 0 downloading", "model.onnx 1000 1000 1 downloading",
                                               "model.onnx 1000 1000 1 completed"};
  const std::vector<std::string> both_done = {
      "model.onnx 0 0 0 downloading", "model.onnx 1000 1000 1 downloading", "model.onnx 1000 1000 1 completed",
      "tokens.txt 0 0 0 downloading", "tokens.txt 500 500 1 downloading",   "tokens.txt 500 500 1 completed"};
  const std::vector<std::string> model_started = {"model.onnx 0 0 0 downloading"};
  auto then = [](std::vector<std::string> first, const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
  };
  const std::string stalled = "transfer stalled: nothing received for 1s";

  // Refusals and broken transfers differ: an HTTP error ends with a failed step, while a cut, a
  // stall or silence ends without one and only the answer tells. In the chunked row no total is
  // known, so the counts stay 0 and the fraction jumps from 0 to 1 on completion. Where tokens.txt
  // fails after a completed model.onnx, the folder must still end up empty.
  const std::vector<Row> rows = {
      {"announced lengths", Way::Length, Way::Length, false, "", both_done},
      {"again over an installed model", Way::Length, Way::Length, true, "", both_done},
      {"chunked replies announce nothing",
       Way::Chunked,
       Way::Chunked,
       false,
       "",
       {"model.onnx 0 0 0 downloading", "model.onnx 0 0 1 completed", "tokens.txt 0 0 0 downloading",
        "tokens.txt 0 0 1 completed"}},
      {"a redirect is followed", Way::Redirect, Way::Length, false, "", both_done},
      {"404 for model.onnx", Way::NotFound, Way::Length, true, "下载失败: HTTP 404 Not Found",
       then(model_started, {"model.onnx 0 0 0 failed"})},
      {"404 for tokens.txt after a whole model.onnx", Way::Length, Way::NotFound, false,
       "下载失败: HTTP 404 Not Found", then(model_done, {"tokens.txt 0 0 0 downloading", "tokens.txt 0 0 0 failed"})},
      {"a body cut short", Way::CutShort, Way::Length, true, "下载错误: transfer closed with 500 bytes remaining to read",
       model_started},
      {"the second file cut short", Way::Length, Way::CutShort, false,
       "下载错误: transfer closed with 250 bytes remaining to read",
       then(model_done, {"tokens.txt 0 0 0 downloading"})},
      {"a stall mid-body", Way::StallMidBody, Way::Length, true, "下载错误: " + stalled, model_started},
      {"a silent server", Way::Silent, Way::Length, false, "请求失败: " + stalled, model_started},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TempHome home;
    const bool stalls = row.model == Way::StallMidBody || row.model == Way::Silent;
    // One second here is what the expected "nothing received for 1s" texts are made from.
    Mirror mirror(stalls ? std::chrono::seconds(1) : testing::kStateDeadline);
    mirror.set("model.onnx", row.model, kModel);
    mirror.set("tokens.txt", row.tokens, kTokens);
    const fs::path asr = home.dir() / "asr";
    const fs::path folder = asr / "sense-voice";
    if (row.had_model)
      for (const auto& [name, text] : kOldModel) write_file(folder / name, text);

    DownloadRun run = download(speech_model_download_plan(asr));

    if (row.answer.empty()) {
      EXPECT_TRUE(run.answer.ok()) << run.answer.error();
      EXPECT_EQ(folder_contents(folder), (std::map<std::string, std::string>{{"model.onnx", kModel}, {"tokens.txt", kTokens}}));
    } else {
      ASSERT_FALSE(run.answer.ok());
      EXPECT_EQ(run.answer.error(), row.answer);
      // The earlier state, whole, and no temporary file beside it.
      EXPECT_EQ(folder_contents(folder), (row.had_model ? kOldModel : std::map<std::string, std::string>()));
      EXPECT_EQ(core::speech::is_asr_model_installed(asr), row.had_model);
    }
    EXPECT_EQ(run.steps, row.steps);
    if (row.model == Way::NotFound) EXPECT_EQ(mirror.requests_for("tokens.txt"), 0u);
  }
}

TEST(ModelDownload, ARedirectToAnotherSchemeIsNotFollowed) {
  testing::TempHome home;
  Mirror mirror;
  mirror.set("model.onnx", Way::BadRedirect, kModel);
  mirror.set("tokens.txt", Way::Length, kTokens);
  DownloadRun run = download(speech_model_download_plan(home.dir()));
  ASSERT_FALSE(run.answer.ok());
  EXPECT_EQ(run.answer.error().rfind("请求失败: ", 0), 0u) << run.answer.error();
  EXPECT_NE(run.answer.error().find("file"), std::string::npos) << run.answer.error();
  EXPECT_EQ(run.steps, (std::vector<std::string>{"model.onnx 0 0 0 downloading"}));
  EXPECT_TRUE(folder_contents(home.dir() / "sense-voice").empty());
}

TEST(ModelDownload, FolderFailuresChangeNothing) {
  testing::TempHome home;
  Mirror mirror;
  mirror.set("model.onnx", Way::Length, kModel);
  mirror.set("tokens.txt", Way::Length, kTokens);

  // The speech-model folder is a file: nothing can be created below it.
  write_file(home.dir() / "asr", "a file");
  DownloadRun run = download(speech_model_download_plan(home.dir() / "asr"));
  ASSERT_FALSE(run.answer.ok());
  EXPECT_EQ(run.answer.error(), "创建目录失败: Not a directory");
  EXPECT_TRUE(run.steps.empty());
  EXPECT_EQ(mirror.requests_for("model.onnx"), 0u);

  // A folder where tokens.txt belongs: both files arrive, neither is put in place.
  fs::path asr = home.dir() / "models";
  write_file(asr / "sense-voice" / "model.onnx", "old model");
  fs::create_directories(asr / "sense-voice" / "tokens.txt" / "inside");
  run = download(speech_model_download_plan(asr));
  ASSERT_FALSE(run.answer.ok());
  EXPECT_EQ(run.answer.error(), "创建文件失败: Is a directory");
  // All six steps are reported, completed ones included, because files are put in place only after
  // the last has arrived. A completed step thus does not mean that the model is installed.
  EXPECT_EQ(run.steps.size(), 6u);
  EXPECT_EQ(folder_contents(asr / "sense-voice"),
            (std::map<std::string, std::string>{{"model.onnx", "old model"}, {"tokens.txt", ""}}));
  EXPECT_TRUE(fs::exists(asr / "sense-voice" / "tokens.txt" / "inside"));
}

TEST(ModelDownload, AFailedWriteLeavesNoFile) {
  testing::TempHome home;
  Mirror mirror;
  mirror.set("model.onnx", Way::Length, kModel);
  mirror.set("tokens.txt", Way::Length, kTokens);
  // Files of this process may not grow past 600 bytes for the run.
  std::signal(SIGXFSZ, SIG_IGN);
  // Without SIG_IGN above, exceeding the limit would kill the process; ignored, the signal lets
  // the write fail with EFBIG, the "File too large" below.
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  // Only the soft limit is lowered, since a process without privileges could not raise the hard
  // one again.
  rlimit small = before;
  // 600 lies between the two bodies: the 1000-byte model cannot be written whole, while 500 bytes
  // of tokens would fit.
  small.rlim_cur = 600;
  ::setrlimit(RLIMIT_FSIZE, &small);
  DownloadRun run = download(speech_model_download_plan(home.dir()));
  ::setrlimit(RLIMIT_FSIZE, &before);

  // By now the old limit is back. It holds for the whole process, so an early return before that
  // would cramp every later test.
  ASSERT_FALSE(run.answer.ok());
  EXPECT_EQ(run.answer.error(), "写入失败: File too large");
  EXPECT_EQ(run.steps, (std::vector<std::string>{"model.onnx 0 0 0 downloading"}));
  EXPECT_TRUE(folder_contents(home.dir() / "sense-voice").empty());
}

TEST(ModelDownload, LargeFileReportsEachCrossingWithItsFraction) {
  testing::TempHome home;
  Mirror mirror;
  mirror.set("model.onnx", Way::Length, std::string(300'000, 'm'));
  mirror.set("tokens.txt", Way::Chunked, std::string(250'000, 't'));
  auto steps = std::make_shared<std::vector<ModelDownloadStep>>();
  CancelFlag cancel;
  auto answer = download_model_files(
      speech_model_download_plan(home.dir()), [steps](const ModelDownloadStep& s) { steps->push_back(s); }, cancel);
  ASSERT_TRUE(answer.ok()) << answer.error();

  // The chunks' sizes are the client's; each chunk is far below 102,400 bytes, so
  // each multiple is crossed by exactly one reported chunk.
  std::map<std::string, std::vector<ModelDownloadStep>> by_file;
  for (const auto& s : *steps) by_file[s.file_name].push_back(s);
  auto& model = by_file["model.onnx"];
  // Start, the crossings of 102,400 and 204,800, the total and completed. The next multiple,
  // 307,200, lies beyond the 300,000 bytes.
  ASSERT_EQ(model.size(), 5u);
  EXPECT_EQ(step_line(model.front()), "model.onnx 0 0 0 downloading");
  for (std::size_t k = 1; k <= 2; ++k) {
    // The reported chunk is the one that reaches the multiple, so its end lies less than one chunk
    // beyond it. For k = 2 that allows 204,800 up to 270,335; 65,536 is a generous bound on the
    // chunk size, well above the 16 KiB asked for.
    EXPECT_GE(model[k].downloaded_bytes, k * 102'400);
    EXPECT_LT(model[k].downloaded_bytes, k * 102'400 + 65'536);
    EXPECT_EQ(model[k].total_bytes, 300'000u);
    EXPECT_EQ(model[k].progress,
              static_cast<float>(model[k].downloaded_bytes) / static_cast<float>(300'000));
  }
  EXPECT_EQ(step_line(model[3]), "model.onnx 300000 300000 1 downloading");
  EXPECT_EQ(step_line(model[4]), "model.onnx 300000 300000 1 completed");

  auto& tokens = by_file["tokens.txt"];
  ASSERT_EQ(tokens.size(), 4u);  // start, 102,400 and 204,800 crossed, completed
  for (std::size_t k = 1; k <= 2; ++k) {
    EXPECT_GE(tokens[k].downloaded_bytes, k * 102'400);
    EXPECT_LT(tokens[k].downloaded_bytes, k * 102'400 + 65'536);
    // Without an announced length the total and the fraction stay 0, though the byte count still
    // grows. The end at 250,000 gives no step: it is 45,200 past the last multiple, more than a
    // chunk's length.
    EXPECT_EQ(tokens[k].total_bytes, 0u);
    EXPECT_EQ(tokens[k].progress, 0.0f);
    EXPECT_EQ(tokens[k].status, ModelDownloadStatus::Downloading);
  }
  // On completion both numbers are 0, not 250,000, as nothing was announced; only the fraction
  // says that the file is whole.
  EXPECT_EQ(step_line(tokens[3]), "tokens.txt 0 0 1 completed");
}

TEST(ModelDownload, AnOptionalFileTheMirrorRefusesIsSkipped) {
  testing::TempHome home;
  Mirror mirror;
  mirror.set("model.onnx", Way::Length, kModel);
  mirror.set("model_quantized.onnx", Way::NotFound, "");
  mirror.set("vocab.txt", Way::Length, kTokens);
  // The mirror answers only under this path, so the hand-made plan borrows it for its own file
  // names.
  const std::string base = current_settings<ModelDownloadSettings>()->mirror_base + kModelPath;
  ModelDownloadPlan plan;
  plan.folder = home.dir() / "embedding";
  plan.files = {{base + "model.onnx", "model.onnx", true},
                {base + "model_quantized.onnx", "model_quantized.onnx", false},
                {base + "vocab.txt", "vocab.txt", true}};
  plan.refused_text = [](const ModelFile& file, long status) {
    return "下载 " + file.name + " 失败: HTTP " + std::to_string(status);
  };

  DownloadRun run = download(plan);
  ASSERT_TRUE(run.answer.ok()) << run.answer.error();
  // The refused optional file has a start step and nothing more, neither failed nor completed, and
  // the run moves on to vocab.txt.
  EXPECT_EQ(run.steps, (std::vector<std::string>{"model.onnx 0 0 0 downloading", "model.onnx 1000 1000 1 downloading",
                                                 "model.onnx 1000 1000 1 completed",
                                                 "model_quantized.onnx 0 0 0 downloading",
                                                 "vocab.txt 0 0 0 downloading", "vocab.txt 500 500 1 downloading",
                                                 "vocab.txt 500 500 1 completed"}));
  EXPECT_EQ(folder_contents(plan.folder),
            (std::map<std::string, std::string>{{"model.onnx", kModel}, {"vocab.txt", kTokens}}));

  // A required file refused: the plan's own text.
  mirror.set("vocab.txt", Way::NotFound, "");
  run = download(plan);
  ASSERT_FALSE(run.answer.ok());
  EXPECT_EQ(run.answer.error(), "下载 vocab.txt 失败: HTTP 404");
  EXPECT_EQ(run.steps.back(), "vocab.txt 0 0 0 failed");
}

TEST(ModelDownload, OneDownloadPerFolderAndNoRemovalMeanwhile) {
  testing::TempHome home;
  Mirror mirror;
  mirror.set("model.onnx", Way::Held, kModel);
  mirror.set("tokens.txt", Way::Length, kTokens);
  const fs::path asr = home.dir() / "asr";
  write_file(asr / "sense-voice" / "model.onnx", "old model");
  write_file(asr / "sense-voice" / "tokens.txt", "old tokens");

  auto first = std::async(std::launch::async, [&] { return download(speech_model_download_plan(asr)); });
  // Once the request has arrived the first download certainly holds the folder; without this wait
  // the second could win the race.
  mirror.wait_for_request("model.onnx");

  // Refused before its first step and, as the request count at the end shows, without asking the
  // mirror for the model.
  DownloadRun second = download(speech_model_download_plan(asr));
  ASSERT_FALSE(second.answer.ok());
  EXPECT_EQ(second.answer.error(), "模型正在下载中");
  EXPECT_TRUE(second.steps.empty());
  auto removed = delete_model_folder(asr / "sense-voice/");  // the same folder, spelled otherwise
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), "模型正在下载中");
  EXPECT_EQ(read_file(asr / "sense-voice" / "tokens.txt"), "old tokens");
  // Another model's folder is free.
  EXPECT_TRUE(ModelFolderClaim::take(asr / "other").has_value());

  // Has to come before first.get(), which waits for the held reply.
  mirror.gate.open();
  DownloadRun done = first.get();
  ASSERT_TRUE(done.answer.ok()) << done.answer.error();
  EXPECT_EQ(read_file(asr / "sense-voice" / "model.onnx"), kModel);
  EXPECT_EQ(mirror.requests_for("model.onnx"), 1u);

  // Once the download is over the folder can go.
  ASSERT_TRUE(delete_model_folder(asr / "sense-voice").ok());
  EXPECT_FALSE(fs::exists(asr / "sense-voice"));
  EXPECT_TRUE(fs::exists(asr));
  EXPECT_TRUE(delete_model_folder(asr / "sense-voice").ok());  // already gone: no error
}

}  // namespace
}  // namespace pelmora::models
