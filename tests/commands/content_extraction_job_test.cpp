// Cancelling and pausing content extraction through its queue task.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>

#include "core/services/service_settings.hpp"
#include "data/task_queue.hpp"
#include "support/call_command.hpp"
#include "support/eventually.hpp"
#include "support/hanging_service.hpp"
#include "support/media_clips.hpp"
#include "support/stand_in.hpp"
#include "support/temp_home.hpp"
#include "utils/json/json.hpp"
#include "utils/system/environment.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::commands {
namespace {

namespace fs = std::filesystem;

// A work folder of our own, a download service that copies a prepared clip to
// the asked path (the first time only once its gate opens) and a speech service.
class ExtractionJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to exist before TMPDIR names it. The path in `work` is built from the same
    // folder, so each look at leftovers stays inside this test's own home.
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    testing::make_test_clip(source);
    testing::write_file(home.root() / "models" / "asr" / "sense-voice" / "tokens.txt", "placeholder");
    testing::write_file(home.root() / "models" / "asr" / "sense-voice" / "model.onnx", "placeholder");
    download.server().Post("/download", [this](const httplib::Request& req, httplib::Response& res) {
      // The count goes up before the wait, so a test can see that the download has arrived while
      // it is still held. A second request counts as 2 and passes straight through.
      if (++downloads == 1) first_download.wait();
      fs::copy_file(source, SortedJson::parse(req.body)["path"].get<std::string>(),
                    fs::copy_options::overwrite_existing);
      res.set_content(R"({"status":"success"})", "application/json");
    });
    speech.server().Post("/transcribe", [this](const httplib::Request&, httplib::Response& res) {
      // Counted so that a test can show that a run stopped before recognition: the number then
      // stays at 0.
      ++recognitions;
      res.set_content(R"(data: {"status":"success","text":"一二三"})"
                      "\n\ndata: [DONE]\n\n",
                      "text/event-stream");
    });
    download.start();
    speech.start();
    // The addresses can be handed out only now, because each server knows its port once it has
    // started.
    env.data_services.local_service_base = download.base_url();
    env.data_services.local_download_timeout = std::chrono::minutes(10);  // only a cancel ends a held download
    set_environment(env);
    core::services::ServiceSettings ports;
    ports.speech_service_port = static_cast<std::uint16_t>(speech.port());
    install_settings(ports);
  }
  // A test that stops early may leave the first download waiting. Opening the gate here lets its
  // handler return before the servers are stopped.
  void TearDown() override { first_download.open(); }

  std::future<ipc::Answer> start() {
    // The command blocks until its task ends, so it runs on a thread of its own while the test
    // pauses or cancels it. The future of std::async waits for that thread when it is destroyed.
    return std::async(std::launch::async, [] {
      return testing::call_command("extract_zaliqo_content", R"({"url":"http://cdn.test/v.mp4","filename":"clip"})");
    });
  }
  static std::string the_open_task() {
    auto tasks = data::task_queue().list_pending();
    EXPECT_EQ(tasks.size(), 1u);
    return tasks.empty() ? std::string() : tasks[0].id;
  }
  static ipc::Answer task_command(const char* name, const std::string& id) {
    return testing::call_command(name, dump_json(Json{{"taskId", id}}));
  }
  // A run that ended before creating the folder counts as clean too, and is_empty would throw on a
  // missing path.
  bool work_folder_empty() const { return !fs::exists(work) || fs::is_empty(work); }

  testing::TempHome home;
  fs::path tmp = home.dir() / "tmp";
  fs::path work = tmp / ("pelmora-" + std::to_string(::geteuid()));
  fs::path source = home.dir() / "source.mp4";
  Environment env;
  testing::Gate first_download;
  std::atomic<int> downloads{0};
  std::atomic<int> recognitions{0};
  testing::StandIn download;  // the services stop before what their handlers use goes
  testing::StandIn speech;
};

TEST_F(ExtractionJobs, CancelClosesTheDownloadAndLeavesNothing) {
  testing::HangingService hanging("/download");
  env.data_services.local_service_base = hanging.base_url();
  set_environment(env);
  auto running = start();
  // Cancelling before the request has arrived would end the task without a connection to close, so
  // the test waits for it first.
  ASSERT_TRUE(testing::eventually([&] { return hanging.requests().size() == 1; }));
  const std::string id = the_open_task();
  ASSERT_TRUE(task_command("cancel_task", id).ok());

  auto answer = running.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "任务已取消");
  // The server notices the closed connection a little after the command has answered, hence the
  // polling.
  EXPECT_TRUE(testing::eventually([&] { return hanging.open_connections() == 0; }));
  EXPECT_EQ(hanging.requests().size(), 1u);
  EXPECT_TRUE(work_folder_empty());
  EXPECT_EQ(recognitions.load(), 0);
  EXPECT_EQ(data::task_queue().find_task_status(id), data::TaskStatus::cancelled());
}

class PausedExtraction : public ExtractionJobs {
 protected:
  // Pauses the task while the download is held, lets the download finish and
  // checks that the run holds before its audio extraction. Answers the task.
  std::string pause_during_download() {
    running = start();
    EXPECT_TRUE(testing::eventually([&] { return downloads.load() == 1; }));
    const std::string id = the_open_task();
    EXPECT_TRUE(task_command("pause_task", id).ok());
    first_download.open();
    // The run reports the audio stage's start and holds there.
    EXPECT_TRUE(testing::eventually([&] {
      // The paused status says nothing about where the run is, since it is set while the download
      // is still held. Progress 0.4 shows that the run has gone past the download.
      auto task = data::task_queue().find_task(id);
      return task && task->progress == 0.4f;
    }));
    // The video present and the sound file absent place the hold exactly between the two stages.
    EXPECT_TRUE(fs::exists(work / "clip.mp4"));
    EXPECT_EQ(data::task_queue().find_task_status(id), data::TaskStatus::paused());
    EXPECT_FALSE(fs::exists(work / "clip.wav"));
    EXPECT_EQ(recognitions.load(), 0);
    return id;
  }

  std::future<ipc::Answer> running;
};

TEST_F(PausedExtraction, ResumeGivesTheTranscriptOfAnUninterruptedRun) {
  const std::string id = pause_during_download();
  ASSERT_TRUE(task_command("resume_task", id).ok());
  auto answer = running.get();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(data::task_queue().find_task(id)->result, "一二三");
  EXPECT_TRUE(work_folder_empty());
  // This run is never held: its download is number 2, and the gate is already open. The two
  // answers must then match as a whole.
  auto uninterrupted = start().get();
  ASSERT_TRUE(uninterrupted.ok()) << uninterrupted.error();
  EXPECT_EQ(*answer, *uninterrupted);
}

TEST_F(PausedExtraction, CancelWhileHeldEndsCancelledAndLeavesNothing) {
  const std::string id = pause_during_download();
  ASSERT_TRUE(task_command("cancel_task", id).ok());
  auto answer = running.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "任务已取消");
  // The cancel ends the waiting run without letting it go on to recognition.
  EXPECT_EQ(recognitions.load(), 0);
  EXPECT_TRUE(work_folder_empty());
  EXPECT_EQ(data::task_queue().find_task_status(id), data::TaskStatus::cancelled());
}

}  // namespace
}  // namespace pelmora::commands
