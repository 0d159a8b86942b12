// Cancelling and pausing video downloads through their queue tasks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "data/task_queue.hpp"
#include "ipc/events.hpp"
#include "support/data_service_env.hpp"
#include "support/eventually.hpp"
#include "support/hanging_service.hpp"
#include "support/platform_stand_in.hpp"
#include "support/temp_home.hpp"
#include "support/timeline.hpp"
#include "utils/system/clock.hpp"

namespace pelmora::commands {
namespace {

namespace fs = std::filesystem;
using testing::PlatformStandIn;

class DownloadJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.add("7001", PlatformStandIn::Kind::Video, "video bytes");
    platform.add("7002", PlatformStandIn::Kind::Video, "more bytes");
    platform.start();
    // Parsing is refused here, so a download that succeeds cannot have got its address from this
    // service.
    service.server().Get("/parse", [](auto&, auto& res) {
      res.set_content(R"({"status":"error","error":"not here"})", "application/json");
    });
    service.server().Post("/download", [this](const httplib::Request& req, httplib::Response& res) {
      // Counted before the wait, so that 1 means a transfer is under way and not that it has
      // ended.
      ++downloads_begun;
      // Only the transfer to first.mp4 is held; one to second.mp4 is answered at once. The handler
      // writes no file, so the tests on this service judge a finished download by its answer and
      // its task.
      if (Json::parse(req.body)["path"] == first_output().string()) first_gate.wait();
      res.set_content(R"({"status":"success"})", "application/json");
    });
    service.start();
    data_services = testing::loopback_data_services();
    data_services.platform_web_base = platform.base_url();
    data_services.platform_ies_base = platform.base_url();
    data_services.local_service_base = service.base_url();
    // Only a cancel ends a held request.
    data_services.local_download_timeout = std::chrono::minutes(10);
    install_settings(data_services);
    Clock clock;
    // Waits that go through the installed clock return at once, so they add no time to a test.
    clock.sleep = [](std::chrono::milliseconds) {};
    install_clock(clock);
    ipc::set_event_sink(timeline);
  }
  void TearDown() override {
    // The gate opens first, so that a handler still waiting after an early failure can return and
    // the service can stop.
    first_gate.open();
    ipc::set_event_sink(nullptr);
  }

  fs::path first_output() const { return home.dir() / "out" / "first.mp4"; }
  fs::path second_output() const { return home.dir() / "out" / "second.mp4"; }
  // Both entries differ in id, link and path, so each event, file and request can be traced to d1
  // or d2. The order matters: the tests expect d1 to be transferred first.
  Json two_requests() const {
    return Json::array({{{"id", "d1"},
                         {"url", platform.share_link("7001")},
                         {"output_path", first_output().string()},
                         {"filename", "first.mp4"}},
                        {{"id", "d2"},
                         {"url", platform.share_link("7002")},
                         {"output_path", second_output().string()},
                         {"filename", "second.mp4"}}});
  }
  std::future<ipc::Answer> start_batch() {
    return std::async(std::launch::async, [this] {
      return testing::invoke_command("download_videos_batch", {{"tasks", two_requests()}});
    });
  }

  // The download tasks in the queue, oldest first.
  static std::vector<data::Task> running_downloads() {
    std::vector<data::Task> out;
    // Tasks that still wait for their turn are left out, but paused ones stay in. The pausing
    // tests depend on that to find a task that is held.
    for (auto& task : data::task_queue().list_pending())
      if (task.status != data::TaskStatus::pending()) out.push_back(std::move(task));
    return out;
  }
  static ipc::Answer task_command(const char* name, const std::string& id) {
    return testing::invoke_command(name, Json{{"taskId", id}});
  }
  bool heard(const std::string& text) {
    // Events arrive from the command's thread while a test may be searching, so the steps are read
    // under the timeline's own lock. The search is on the event's text, so a needle must have the
    // fields in the order in which they were written.
    std::lock_guard lock(timeline->mutex);
    return std::any_of(timeline->steps.begin(), timeline->steps.end(),
                       [&](const std::string& s) { return s.find(text) != std::string::npos; });
  }

  testing::TempHome home;
  core::links::DataServiceSettings data_services;
  PlatformStandIn platform;
  testing::Gate first_gate;
  std::atomic<int> downloads_begun{0};  // the service records a request only once it has answered
  std::shared_ptr<testing::Timeline> timeline = std::make_shared<testing::Timeline>();
  testing::StandIn service;  // last: it stops before what its handler uses goes
};

std::size_t downloads_asked(const testing::HangingService& service) {
  // The service lists other requests as well, such as those to /parse. The space after the path
  // keeps out longer paths that begin the same way.
  auto lines = service.requests();
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("POST /download ", 0) == 0; }));
}

// A single download and a batch must react to a cancel in the same way: the connection closes, no
// file appears, the task ends as cancelled, and the batch does not go on to d2.
TEST_F(DownloadJobs, CancelClosesTheServiceRequestAndStartsNoOther) {
  testing::HangingService hanging("/download");
  data_services.local_service_base = hanging.base_url();
  install_settings(data_services);

  for (const char* command : {"download_video", "download_videos_batch"}) {
    SCOPED_TRACE(command);
    // One hanging service serves both rounds, so the count is taken relative to its start: 0
    // before the first command and 1 before the second.
    const std::size_t asked_before = downloads_asked(hanging);
    auto running = std::async(std::launch::async, [&] {
      if (std::string(command) == "download_video")
        return testing::invoke_command(
            command,
            {{"downloadId", "d1"}, {"url", platform.share_link("7001")}, {"outputPath", first_output().string()}});
      return testing::invoke_command(command, {{"tasks", two_requests()}});
    });
    // The cancel has to meet a request under way, so the test waits until the service has received
    // it.
    ASSERT_TRUE(testing::eventually([&] { return downloads_asked(hanging) == asked_before + 1; }));
    auto tasks = running_downloads();
    ASSERT_EQ(tasks.size(), 1u);
    ASSERT_TRUE(task_command("cancel_task", tasks[0].id).ok());

    auto answer = running.get();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "任务已取消");
    EXPECT_TRUE(testing::eventually([&] { return hanging.open_connections() == 0; }));
    // Still one more than before: the request was neither repeated nor followed by the batch's
    // second one.
    EXPECT_EQ(downloads_asked(hanging), asked_before + 1);
    EXPECT_FALSE(fs::exists(first_output()));
    EXPECT_FALSE(fs::exists(second_output()));
    EXPECT_EQ(data::task_queue().find_task_status(tasks[0].id), data::TaskStatus::cancelled());
    EXPECT_TRUE(running_downloads().empty());
    // The listener of the download hears of the cancel as a failure with the cancel text, while
    // the task's own completed and failed events must both stay out.
    EXPECT_TRUE(heard(R"("download_id":"d1","url":")" + platform.share_link("7001") +
                      R"(","progress":0.0,"status":"failed","error":"任务已取消"})"));
    EXPECT_FALSE(heard("event task-completed"));
    EXPECT_FALSE(heard("event task-failed"));
    EXPECT_FALSE(heard(R"("download_id":"d2")"));
  }
}

// The service writes beside the target and renames the whole file over it, then
// holds its answer until the test has cancelled: the cancel comes once the file is
// in place, and stops nothing. One that comes before the file is in place still
// cancels, and an older file at the path is no sign of a finished download.
TEST_F(DownloadJobs, ACancelOnceTheFileIsInPlaceStopsNothing) {
  // Each case gets a new gate, because an opened one would let the next case's request through at
  // once.
  std::shared_ptr<testing::Gate> cancel_sent;
  std::atomic<bool> places_files{true};
  std::atomic<int> requests{0};
  testing::StandIn placing;
  placing.server().Post("/download", [&](const httplib::Request& req, httplib::Response& res) {
    // The handler keeps its own share of the gate, so it waits on the gate of the case that sent
    // the request and keeps it alive.
    auto sent = cancel_sent;
    if (places_files) {
      const fs::path path = Json::parse(req.body)["path"].get<std::string>();
      testing::write_file(fs::path(path).concat(".part"), "the whole video");
      fs::rename(fs::path(path).concat(".part"), path);
    }
    // Counting comes after the rename and before the wait. Once the test sees the count go up, the
    // file is in place and the answer is still held, so a cancel sent then falls exactly between
    // the two. With `places_files` false, the same count means that nothing was written.
    ++requests;
    sent->wait();
    res.set_content(R"({"status":"success"})", "application/json");
  });
  placing.start();
  data_services.local_service_base = placing.base_url();
  install_settings(data_services);

  // The batch of one takes the first of the two requests, so its id, link and path are those of
  // the single downloads.
  const Json one_request = Json::array({two_requests()[0]});
  struct Case {
    const char* what;
    const char* command;
    Json args;
    bool placed;                 // the service puts the file in place before the cancel
    bool old_file;               // a file of an earlier download is at the path
    std::optional<Json> answer;  // none: "任务已取消"
  };
  // `placed` decides how the task and the file must end, `answer` what the command must say. They
  // differ in the batch of two: its first task completes, yet the command answers that it was
  // cancelled.
  const Case cases[] = {
      {"one video",
       "download_video",
       {{"downloadId", "d1"}, {"url", platform.share_link("7001")}, {"outputPath", first_output().string()}},
       true,
       false,
       Json(first_output().string())},
      {"one video over an older file",
       "download_video",
       {{"downloadId", "d1"}, {"url", platform.share_link("7001")}, {"outputPath", first_output().string()}},
       true,
       true,
       Json(first_output().string())},
      {"a batch of one",
       "download_videos_batch",
       {{"tasks", one_request}},
       true,
       false,
       Json{{"total", 1},
            {"completed", 1},
            {"failed", 0},
            {"results",
             {{{"download_id", "d1"},
               {"url", platform.share_link("7001")},
               {"output_path", first_output().string()},
               {"success", true},
               {"error", nullptr}}}}}},
      // The second request never starts: the batch was cancelled.
      {"the first of a batch of two", "download_videos_batch", {{"tasks", two_requests()}}, true, false, std::nullopt},
      {"one video whose file is not yet in place, over an older file",
       "download_video",
       {{"downloadId", "d1"}, {"url", platform.share_link("7001")}, {"outputPath", first_output().string()}},
       false,
       true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A file from the case before would make this one look finished, so the folder starts empty.
    // It is made again at once because the older file and the part file are written into it.
    fs::remove_all(home.dir() / "out");
    fs::create_directories(home.dir() / "out");
    if (c.old_file) testing::write_file(first_output(), "an older video");
    // Set before the command starts, since the handler reads it as soon as the request comes in.
    places_files = c.placed;
    cancel_sent = std::make_shared<testing::Gate>();
    // Drops the events of earlier cases, so that the checks below hear only this one.
    timeline->take();
    const int asked_before = requests.load();
    auto running = std::async(std::launch::async, [&] { return testing::invoke_command(c.command, c.args); });
    ASSERT_TRUE(testing::eventually([&] { return requests.load() == asked_before + 1; }));
    auto tasks = running_downloads();
    ASSERT_EQ(tasks.size(), 1u);
    ASSERT_TRUE(task_command("cancel_task", tasks[0].id).ok());
    // Opened only after the cancel command has returned, so the service's success always reaches a
    // task that was already cancelled.
    cancel_sent->open();

    auto answer = running.get();
    // Holds for the batch of two as well: its second request is never sent.
    EXPECT_EQ(requests.load(), asked_before + 1);
    EXPECT_FALSE(fs::exists(second_output()));
    auto task = data::task_queue().find_task(tasks[0].id);
    ASSERT_TRUE(task);
    if (c.placed) {
      // In the case with an older file, this also shows that the new video has replaced it.
      EXPECT_EQ(testing::read_file(first_output()), "the whole video");
      EXPECT_EQ(task->status, data::TaskStatus::completed());
      EXPECT_EQ(task->result, first_output().string());
      EXPECT_TRUE(heard("event task-completed"));
      EXPECT_TRUE(heard(R"("download_id":"d1","url":")" + platform.share_link("7001") +
                        R"(","progress":1.0,"status":"completed","error":null})"));
    } else {
      // The older file is left as it was, and its presence does not turn the cancel into a
      // completed download.
      EXPECT_EQ(testing::read_file(first_output()), "an older video");
      EXPECT_EQ(task->status, data::TaskStatus::cancelled());
      EXPECT_FALSE(heard("event task-completed"));
    }
    if (c.answer) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(*answer, *c.answer);
    } else {
      ASSERT_FALSE(answer.ok()) << answer->dump();
      EXPECT_EQ(answer.error(), "任务已取消");
    }
    EXPECT_TRUE(running_downloads().empty());
  }
}

class PausedDownloads : public DownloadJobs {
 protected:
  // Starts the batch, pauses its first task while the service holds its transfer,
  // lets the transfer finish and waits until the second request is held.
  // Answers the two tasks, oldest first.
  std::vector<std::string> pause_during_first_transfer() {
    running = start_batch();
    EXPECT_TRUE(testing::eventually([&] { return downloads_begun.load() == 1; }));
    auto first = running_downloads();
    // These are EXPECT checks because the ASSERT macros need a function that returns nothing. On a
    // missing task the empty list makes the caller's own size check stop the test.
    EXPECT_EQ(first.size(), 1u);
    if (first.empty()) return {};
    // Pausing does not interrupt a transfer under way. The task shows as paused at once, but the
    // request stays open and ends normally when the gate opens.
    EXPECT_TRUE(task_command("pause_task", first[0].id).ok());
    EXPECT_EQ(data::task_queue().find_task_status(first[0].id), data::TaskStatus::paused());
    first_gate.open();

    std::string second;
    // The pause outlives the task it was sent to: the batch's next task turns up already paused.
    // Polling goes on while the first task is still listed or the second is not yet held, and
    // `second` keeps the id from the last look.
    EXPECT_TRUE(testing::eventually([&] {
      auto tasks = running_downloads();
      if (tasks.size() != 1 || tasks[0].id == first[0].id) return false;
      second = tasks[0].id;
      return tasks[0].status == data::TaskStatus::paused();
    }));
    // The transfer under way finished; the next request is held before it starts.
    EXPECT_EQ(data::task_queue().find_task_status(first[0].id), data::TaskStatus::completed());
    // Still 1, so the second task is held before its request and not during it.
    EXPECT_EQ(downloads_begun.load(), 1);
    return {first[0].id, second};
  }

  // Declared in the derived class, so it is destroyed before the servers and the gate of the base.
  // Its destructor waits for the command, which still uses them.
  std::future<ipc::Answer> running;
};

TEST_F(PausedDownloads, ResumeGivesTheResultOfAnUninterruptedRun) {
  auto tasks = pause_during_first_transfer();
  ASSERT_EQ(tasks.size(), 2u);
  // While held, the second download has not sent a single event under its id.
  EXPECT_FALSE(heard(R"("download_id":"d2")"));
  // The second task is the one to resume; the first has already completed.
  ASSERT_TRUE(task_command("resume_task", tasks[1]).ok());
  auto answer = running.get();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(data::task_queue().find_task_status(tasks[1]), data::TaskStatus::completed());

  // The gate is open by now, so this batch runs through without a hold. Both runs use the same
  // ids, links and paths, which lets the whole answers be compared.
  auto uninterrupted = testing::invoke_command("download_videos_batch", {{"tasks", two_requests()}});
  ASSERT_TRUE(uninterrupted.ok()) << uninterrupted.error();
  EXPECT_EQ(*answer, *uninterrupted);
  EXPECT_EQ((*answer)["completed"], 2);
}

TEST_F(PausedDownloads, CancelWhileHeldEndsCancelledAndKeepsWhatFinished) {
  auto tasks = pause_during_first_transfer();
  ASSERT_EQ(tasks.size(), 2u);
  ASSERT_TRUE(task_command("cancel_task", tasks[1]).ok());
  auto answer = running.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "任务已取消");
  // The held request was dropped without being sent.
  EXPECT_EQ(downloads_begun.load(), 1);
  // The command as a whole answers with the cancel, but the first task keeps its completed status
  // and its path.
  auto first = data::task_queue().find_task(tasks[0]);
  EXPECT_EQ(first->status, data::TaskStatus::completed());
  EXPECT_EQ(first->result, first_output().string());
  EXPECT_EQ(data::task_queue().find_task_status(tasks[1]), data::TaskStatus::cancelled());
}

}  // namespace
}  // namespace pelmora::commands
