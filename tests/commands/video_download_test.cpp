/*
 * Runs the download_video and download_videos_batch commands against two loopback servers and
 * checks what the caller, the task history and the page each receive. The fixture points the
 * settings at both servers and puts one timeline behind the clock and the event sink, so pauses
 * and events land in a single ordered list. A test chooses the service's answer, invokes a
 * command, then compares the reply, the /download bodies, the stored task and the timeline. The
 * history is read newest first, which decides the indexes used below.
 */
#include "core/dataservices/video_download.hpp"
#include "core/media/video_name.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "data/task_queue.hpp"
#include "ipc/events.hpp"
#include "support/call_command.hpp"
#include "support/data_service_env.hpp"
#include "support/platform_stand_in.hpp"
#include "support/temp_home.hpp"
#include "support/timeline.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/system/clock.hpp"

namespace pelmora::commands {
namespace {

namespace fs = std::filesystem;
using testing::PlatformStandIn;
using testing::StandIn;

// The text for a link that is well formed but that no channel can resolve, such as the one for
// 7999, an id the fixture does not add. The two commands put different words in front of it: a
// single download prefixes "解析链接失败: ", a batch item "解析失败: ".
const std::string kAllFailed =
    "链接解析失败: 解析失败: 所有 API 渠道均失败，Zaliqo可能更新了接口。建议使用外部 MCP 服务。";

// The platform on loopback, and a stand-in for the local service whose /download
// answers as the test says and records what it was sent.
class Downloads : public ::testing::Test {
 protected:
  void SetUp() override {
    // 7001 resolves to a video address and serves the successful downloads. 7002 resolves to a
    // record with no video address, which still leads to a /download request.
    platform.add("7001", PlatformStandIn::Kind::Video, "video bytes");
    platform.add("7002", PlatformStandIn::Kind::PageOnly);
    platform.start();
    service.server().Get("/parse", [](auto&, auto& res) {
      res.set_content(R"({"status":"error","error":"not here"})", "application/json");
    });
    // Reads the status and body at the time of the request, so a test can change the answer
    // between two commands. The handler runs on the server's thread, hence the lock it shares with
    // reply().
    service.server().Post("/download", [this](auto&, auto& res) {
      std::lock_guard lock(reply_mutex);
      res.status = reply_status;
      res.set_content(reply_body, "application/json");
    });
    service.start();
    auto data_services = testing::loopback_data_services();
    data_services.platform_web_base = platform.base_url();
    data_services.platform_ies_base = platform.base_url();
    data_services.local_service_base = service.base_url();
    install_settings(data_services);
    Clock clock;
    // Records the pause instead of sleeping, so an interval of a second costs no time. The lambda
    // holds its own shared pointer, which keeps the timeline alive for as long as the installed
    // clock exists.
    clock.sleep = [t = timeline](std::chrono::milliseconds ms) { t->add("wait " + std::to_string(ms.count())); };
    install_clock(clock);
    // The sink is the same object the clock writes to. With two separate lists, a test could not
    // tell whether a pause came before or after an event.
    ipc::set_event_sink(timeline);
  }
  // The event sink is global, so it is detached here to keep events of later tests out of this
  // timeline.
  void TearDown() override { ipc::set_event_sink(nullptr); }

  // The answer stays in force for each later /download request until the next call. Under the
  // lock, the handler sees status and body change together.
  void reply(int status, std::string body) {
    std::lock_guard lock(reply_mutex);
    reply_status = status;
    reply_body = std::move(body);
  }

  // The single command takes its arguments in camelCase, downloadId and outputPath, while the
  // items of a batch use snake_case keys.
  ipc::Answer single(const std::string& id, const std::string& url, const std::string& output) {
    return testing::invoke_command("download_video", {{"downloadId", id}, {"url", url}, {"outputPath", output}});
  }

  // Bodies in the order the service received them, counted from the start of the test. A test with
  // several commands has to subtract what earlier ones sent.
  std::vector<std::string> download_bodies() const {
    std::vector<std::string> out;
    for (const auto& r : service.seen_at("/download")) out.push_back(r.body);
    return out;
  }

  // Builds the page event by hand. The progress is passed as text, so the expected digits are
  // exactly those written, "0.1" and not a widened float. Without an error the member is still
  // present, as null.
  static std::string progress(const std::string& id, const std::string& url, const char* p, const char* status,
                              const std::optional<std::string>& error = {}) {
    return std::string("event video-download-progress {\"download_id\":\"") + id + "\",\"url\":" + Json(url).dump() +
           ",\"progress\":" + p + ",\"status\":\"" + status + "\",\"error\":" + (error ? Json(*error).dump() : "null") +
           "}";
  }
  // Widens the float just as a stored progress would be: 0.1f becomes about 0.10000000149 as a
  // double, so starting from the double 0.1 would give a different text from the event's.
  static std::string task_progress(const std::string& task, float p) {
    return "event task-progress " +
           dump_json(Json{{"progress", static_cast<double>(p)}, {"status", "running"}, {"task_id", task}});
  }
  static std::string task_completed(const std::string& task, const std::string& result) {
    return "event task-completed " + dump_json(Json{{"result", result}, {"task_id", task}});
  }
  static std::string task_failed(const std::string& task, const std::string& error) {
    return "event task-failed " + dump_json(Json{{"error", error}, {"task_id", task}});
  }
  // The request the service should get: the target file and the resolved video address, not the
  // share link the caller passed in.
  static std::string body(const fs::path& path, const std::string& url) {
    return dump_json(Json{{"path", path.string()}, {"url", url}});
  }

  testing::TempHome home;
  PlatformStandIn platform;
  StandIn service;
  std::mutex reply_mutex;
  int reply_status = 200;
  std::string reply_body = R"({"status":"success"})";
  std::shared_ptr<testing::Timeline> timeline = std::make_shared<testing::Timeline>();
};

TEST_F(Downloads, OneVideoMakesItsFolderAndReportsEachStep) {
  // Neither "videos" nor "new" exists yet, so the command has to create two levels. The space in
  // the file name checks that the path passes through unaltered.
  const fs::path out = home.dir() / "videos" / "new" / "clip one.mp4";
  const std::string link = platform.share_link("7001");
  auto answer = single("d1", link, out.string());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json(out.string()));
  EXPECT_TRUE(fs::is_directory(out.parent_path()));
  EXPECT_EQ(download_bodies(), std::vector<std::string>{body(out, platform.video_url("7001"))});

  auto history = data::task_queue().list_history();
  ASSERT_EQ(history.size(), 1u);
  const auto& task = history.front();
  // A finished task holds 1.0 even though the last task-progress event said 0.3: completion sets
  // the final value and is announced by task-completed instead.
  EXPECT_EQ(task.status, data::TaskStatus::completed());
  EXPECT_EQ(task.result, out.string());
  EXPECT_EQ(task.progress, 1.0f);
  const auto& kind = std::get<data::TaskType::VideoDownload>(task.task_type.value);
  // The task keeps the share link as given, while the service was sent the resolved address. The
  // display name is the last part of the path, extension included.
  EXPECT_EQ(kind.url, link);
  EXPECT_EQ(kind.output_path, out.string());
  EXPECT_EQ(kind.video_name, "clip one.mp4");
  EXPECT_TRUE(task.started_at.has_value());

  // The whole sequence is fixed. The page hears 0.0 before the task has any step; after that the
  // task's event precedes the page's at 0.1, 0.3 and completion. Reordering two notifications in
  // the command breaks this comparison.
  EXPECT_EQ(timeline->take(), (std::vector<std::string>{
                                  progress("d1", link, "0.0", "downloading"),
                                  task_progress(task.id, 0.1f),
                                  progress("d1", link, "0.1", "downloading"),
                                  task_progress(task.id, 0.3f),
                                  progress("d1", link, "0.3", "downloading"),
                                  task_completed(task.id, out.string()),
                                  progress("d1", link, "1.0", "completed"),
                              }));
}

// Walks a single download through its failure points. For each one, the same text must reach the
// caller, the task's status, the task-failed event and the page event.
TEST_F(Downloads, EachFailureEndsTaskAndEventsWithItsText) {
  const std::string link = platform.share_link("7001");
  const std::string down_base = testing::closed_base();
  // A regular file where a folder would be needed: creating "a-file/b" below it fails with "Not a
  // directory", which the last case relies on.
  testing::write_file(home.dir() / "a-file", "");
  struct Case {
    const char* what;
    std::string url;
    std::string output;
    int status;
    std::string reply;
    std::string error;  // exact, or the prefix when `prefix_only`
    bool prefix_only;
    std::size_t bodies;     // /download requests sent
    float last_queue_step;  // the task's progress when it failed
  } cases[] = {
      {"invalid link", "https://example.com/clip", "a.mp4", 200, "", "解析链接失败: 链接无效: https://example.com/clip",
       false, 0, 0.1f},
      {"unresolvable link", platform.share_link("7999"), "a.mp4", 200, "", "解析链接失败: " + kAllFailed, false, 0,
       0.1f},
      {"record without a video address", platform.share_link("7002"), "a.mp4", 200,
       R"({"status":"error","error":"只支持 http 和 https 地址: "})",
       "网络请求失败: Python 下载服务执行失败: 只支持 http 和 https 地址: ", false, 1, 0.3f},
      {"service error with text", link, "a.mp4", 200, R"({"status":"error","error":"磁盘已满"})",
       "网络请求失败: Python 下载服务执行失败: 磁盘已满", false, 1, 0.3f},
      {"service error without text", link, "a.mp4", 200, R"({"status":"error"})",
       "网络请求失败: Python 下载服务执行失败: 未知错误", false, 1, 0.3f},
      {"status outside 2xx", link, "a.mp4", 500, "boom",
       "网络请求失败: Python 下载服务返回错误 (500 Internal Server Error): boom", false, 1, 0.3f},
      {"folder cannot be made", link, (home.dir() / "a-file" / "b" / "c.mp4").string(), 200, "", "Not a directory",
       false, 0, 0.0f},
  };
  // Requests add up across the cases, so each one is checked by the difference. Four of the seven
  // cases reach the service: the record without an address, the two service errors and the status
  // 500.
  std::size_t bodies_before = 0;
  for (const auto& c : cases) {
    reply(c.status, c.reply);
    auto answer = single("d", c.url, c.output);
    ASSERT_FALSE(answer.ok()) << c.what;
    EXPECT_EQ(answer.error(), c.error) << c.what;
    auto bodies = download_bodies();
    EXPECT_EQ(bodies.size() - bodies_before, c.bodies) << c.what;
    bodies_before = bodies.size();

    // The front of the history is the task just created, since newer tasks come first.
    auto task = data::task_queue().list_history().front();
    EXPECT_EQ(task.status, data::TaskStatus::failed(c.error)) << c.what;
    // The progress shows how far the task got: 0.0 when the folder cannot be made, 0.1 when the
    // link is refused or unresolved, 0.3 once the service has been asked. A failure does not reset
    // it.
    EXPECT_EQ(task.progress, c.last_queue_step) << c.what;
    auto steps = timeline->take();
    ASSERT_GE(steps.size(), 2u) << c.what;
    // The task's failure is sent before the page's. The page event goes back to "0.0" whatever
    // step was reached, unlike the stored task.
    EXPECT_EQ(steps[steps.size() - 2], task_failed(task.id, c.error)) << c.what;
    EXPECT_EQ(steps.back(), progress("d", c.url, "0.0", "failed", c.error)) << c.what;
  }
  // The two link cases before it send nothing, so index 0 belongs to the third case. It also shows
  // that the relative "a.mp4" was made absolute against the current folder.
  EXPECT_EQ(download_bodies()[0], body(fs::current_path() / "a.mp4", ""));  // the page-only record
  // Nothing reached any host for the link that is not the platform's.
  for (const auto& r : platform.seen()) EXPECT_EQ(r.target.find("example.com"), std::string::npos);
  EXPECT_FALSE(fs::exists(home.dir() / "a-file" / "b"));

  // Works on a copy of the settings in force and changes just the service's base, so the link
  // still resolves through the platform and the failure can come from the connection alone.
  auto data_services = *current_settings<core::links::DataServiceSettings>();
  data_services.local_service_base = down_base;
  install_settings(data_services);
  auto down = single("d", link, "a.mp4");
  ASSERT_FALSE(down.ok());
  // Checks the beginning only, because the rest is the connection error's own text. The page event
  // below must still carry the full message the caller got.
  EXPECT_EQ(down.error().rfind("网络请求失败: 连接 Python 下载服务失败: ", 0), 0u) << down.error();
  EXPECT_EQ(timeline->take().back(), progress("d", link, "0.0", "failed", down.error()));
}

// The service works in a folder of its own: it gets the path made absolute
// against ours, while the answer, the task and the events keep it as given.
TEST_F(Downloads, RelativePathIsSentAbsoluteAndKeptAsGiven) {
  const fs::path work = home.dir() / "work";
  fs::create_directories(work);
  // The current folder belongs to the whole process. It is restored right after the two commands
  // and before the first ASSERT, because a failing ASSERT returns at once and would leave later
  // tests running in "work".
  const fs::path before = fs::current_path();
  fs::current_path(work);
  const std::string link = platform.share_link("7001");
  auto answer = single("rel", link, "clips/c.mp4");
  auto batch = testing::invoke_command(
      "download_videos_batch",
      {{"tasks", Json::array({Json{{"id", "b"}, {"url", link}, {"output_path", "more/d.mp4"}, {"filename", "d"}}})}});
  fs::current_path(before);

  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json("clips/c.mp4"));
  ASSERT_TRUE(batch.ok()) << batch.error();
  EXPECT_EQ((*batch)["results"][0]["output_path"], "more/d.mp4");
  EXPECT_TRUE(fs::is_directory(work / "clips"));
  EXPECT_TRUE(fs::is_directory(work / "more"));
  EXPECT_EQ(download_bodies(), (std::vector<std::string>{body(work / "clips/c.mp4", platform.video_url("7001")),
                                                         body(work / "more/d.mp4", platform.video_url("7001"))}));
  auto history = data::task_queue().list_history();
  ASSERT_EQ(history.size(), 2u);
  // The single download ran first, so with the newest task in front it sits at index 1 and the
  // batch item at index 0.
  EXPECT_EQ(history[1].result, "clips/c.mp4");
  EXPECT_EQ(std::get<data::TaskType::VideoDownload>(history[1].task_type.value).output_path, "clips/c.mp4");
  EXPECT_EQ(std::get<data::TaskType::VideoDownload>(history[1].task_type.value).video_name, "c.mp4");
  auto steps = timeline->take();
  EXPECT_NE(std::find(steps.begin(), steps.end(), task_completed(history[1].id, "clips/c.mp4")), steps.end());
}

TEST_F(Downloads, VideoNameIsTheLastPartAfterEitherSeparator) {
  // Backslashes count as separators on every platform, so a Windows path gives "d.mp4" on others
  // too. A path that ends in a separator has an empty last part, so the name is empty as well.
  const std::pair<std::string, std::string> cases[] = {
      {"a/b/c.mp4", "c.mp4"}, {"C:\\Videos\\d.mp4", "d.mp4"}, {"plain.mp4", "plain.mp4"}, {"dir/", ""}};
  for (const auto& [path, name] : cases) EXPECT_EQ(core::media::video_name_from_path(path), name) << path;
}

class DownloadBatch : public Downloads {
 protected:
  ipc::Answer batch(const Json& tasks) { return testing::invoke_command("download_videos_batch", {{"tasks", tasks}}); }
  // The filename is present in each item because a batch with an item lacking it is refused as a
  // whole; its value is not checked in these tests.
  static Json task(const std::string& id, const std::string& url, const std::string& output) {
    return Json{{"id", id}, {"url", url}, {"output_path", output}, {"filename", "unused"}};
  }
};

// Three items, with the middle link unresolvable. One pause is expected: after item 1, which was
// downloaded and has a successor. Item 2 sent no download request, so item 3 starts without a
// wait, and nothing follows item 3.
TEST_F(DownloadBatch, SecondLinkUnresolvedPausesAfterTheFirstOnlyWithTheIntervalSetByTheUser) {
  // The interval is set through the command a user's change would take, so this also checks that a
  // batch picks up the new value: the pause reads "wait 250".
  ASSERT_TRUE(testing::invoke_command("update_mcp_config", {{"requestIntervalMs", 250}}).ok());
  const std::string good = platform.share_link("7001"), bad = platform.share_link("7999");
  const fs::path a = home.dir() / "out" / "a.mp4", c = home.dir() / "out" / "c.mp4";
  auto answer = batch(Json::array({task("1", good, a.string()), task("2", bad, "b.mp4"), task("3", good, c.string())}));
  ASSERT_TRUE(answer.ok()) << answer.error();
  const std::string unresolved = "解析失败: " + kAllFailed;
  // Compared as text, so the order of the members counts too. Results stay in the order of the
  // request, a failed item has a null output_path, and completed plus failed gives the total, 2 +
  // 1 = 3.
  EXPECT_EQ(dump_json(*answer), dump_json(Json{{"total", 3},
                                               {"completed", 2},
                                               {"failed", 1},
                                               {"results", Json::array({
                                                               Json{{"download_id", "1"},
                                                                    {"url", good},
                                                                    {"output_path", a.string()},
                                                                    {"success", true},
                                                                    {"error", nullptr}},
                                                               Json{{"download_id", "2"},
                                                                    {"url", bad},
                                                                    {"output_path", nullptr},
                                                                    {"success", false},
                                                                    {"error", unresolved}},
                                                               Json{{"download_id", "3"},
                                                                    {"url", good},
                                                                    {"output_path", c.string()},
                                                                    {"success", true},
                                                                    {"error", nullptr}},
                                                           })}}));

  auto history = data::task_queue().list_history();  // newest first
  ASSERT_EQ(history.size(), 3u);
  const std::string t1 = history[2].id, t2 = history[1].id, t3 = history[0].id;
  EXPECT_EQ(history[2].status, data::TaskStatus::completed());
  EXPECT_EQ(history[1].status, data::TaskStatus::failed(unresolved));
  // The page had already been told 0.2 for this item, but the task was last updated at 0.1: in a
  // batch, 0.2 and 0.3 go to the page alone.
  EXPECT_EQ(history[1].progress, 0.1f);
  EXPECT_EQ(history[0].result, c.string());
  // A batch item differs from a single download here: it starts at 0.1, not 0.0, and the page
  // event comes before the task's at that step. At completion or failure the task's event is again
  // first.
  EXPECT_EQ(timeline->take(), (std::vector<std::string>{
                                  progress("1", good, "0.1", "downloading"),
                                  task_progress(t1, 0.1f),
                                  progress("1", good, "0.2", "downloading"),
                                  progress("1", good, "0.3", "downloading"),
                                  task_completed(t1, a.string()),
                                  progress("1", good, "1.0", "completed"),
                                  "wait 250",
                                  progress("2", bad, "0.1", "downloading"),
                                  task_progress(t2, 0.1f),
                                  progress("2", bad, "0.2", "downloading"),
                                  task_failed(t2, unresolved),
                                  progress("2", bad, "0.0", "failed", unresolved),
                                  progress("3", good, "0.1", "downloading"),
                                  task_progress(t3, 0.1f),
                                  progress("3", good, "0.2", "downloading"),
                                  progress("3", good, "0.3", "downloading"),
                                  task_completed(t3, c.string()),
                                  progress("3", good, "1.0", "completed"),
                              }));
  // Two bodies for three items: the unresolved link never reaches the service.
  EXPECT_EQ(download_bodies(),
            (std::vector<std::string>{body(a, platform.video_url("7001")), body(c, platform.video_url("7001"))}));
}

// A download that fails at the service still counts as a request made, so the pause follows it,
// while the batch itself answers ok and carries the error inside the item.
TEST_F(DownloadBatch, AFailedDownloadIsAnItemAndThePauseStillFollows) {
  reply(200, R"({"status":"error","error":"磁盘已满"})");
  testing::write_file(home.dir() / "a-file", "");
  const std::string link = platform.share_link("7001");
  // The folder cannot be made: the request goes on and the service reports.
  const std::string blocked = (home.dir() / "a-file" / "x.mp4").string();
  auto answer = batch(Json::array({task("1", link, blocked), task("2", "https://example.com/v", "b.mp4")}));
  ASSERT_TRUE(answer.ok()) << answer.error();
  const Json& r = *answer;
  EXPECT_EQ(r["completed"], 0);
  EXPECT_EQ(r["failed"], 2);
  EXPECT_EQ(r["results"][0]["error"], "网络请求失败: Python 下载服务执行失败: 磁盘已满");
  EXPECT_EQ(r["results"][0]["output_path"], nullptr);
  // The second link is rejected as invalid, so it adds no body below.
  EXPECT_EQ(r["results"][1]["error"], "解析失败: 链接无效: https://example.com/v");
  EXPECT_EQ(download_bodies(), std::vector<std::string>{body(blocked, platform.video_url("7001"))});
  auto steps = timeline->take();
  // This test sets no interval, so 1000 is what a batch waits by default.
  auto wait = std::find(steps.begin(), steps.end(), "wait 1000");
  // Has to stop the test when no pause was recorded, since the next check dereferences the step
  // before it.
  ASSERT_NE(wait, steps.end());
  EXPECT_EQ(*(wait - 1), progress("1", link, "0.0", "failed", "网络请求失败: Python 下载服务执行失败: 磁盘已满"));
  // The second item is last and unresolved, so it must not add another pause.
  EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const std::string& s) { return s.rfind("wait", 0) == 0; }), 1);
}

// An empty list is a valid request: it answers zeros and an empty array, and leaves behind no
// task, event or wait.
TEST_F(DownloadBatch, EmptyListAnswersZerosAtOnce) {
  auto answer = batch(Json::array());
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(dump_json(*answer), R"({"total":0,"completed":0,"failed":0,"results":[]})");
  EXPECT_TRUE(timeline->take().empty());
  EXPECT_TRUE(data::task_queue().list_all().empty());
}

// All items are validated before the first one starts. In the first case item 1 is complete and
// item 2 lacks its filename, yet item 1 leaves no task, event or request either.
TEST_F(DownloadBatch, OneBadRequestRejectsTheWholeBatchBeforeAnyTask) {
  const std::string link = platform.share_link("7001");
  struct Case {
    std::string args;
    std::string error;
  } cases[] = {
      {R"({"tasks":[{"id":"1","url":")" + link +
           R"(","output_path":"a.mp4","filename":"a"},)"
           R"({"id":"2","url":")" +
           link + R"(","output_path":"b.mp4"}]})",
       "invalid args `tasks` for command `download_videos_batch`: missing field `filename`"},
      {R"({"tasks":[{"id":"1","id":"2","url":"u","output_path":"a.mp4","filename":"a"}]})",
       "invalid args `tasks` for command `download_videos_batch`: duplicate field `id`"},
      {R"({"tasks":{"id":"1"}})",
       "invalid args `tasks` for command `download_videos_batch`: invalid type: map, expected a sequence"},
      {R"({})",
       "invalid args `tasks` for command `download_videos_batch`: command download_videos_batch missing required "
       "key tasks"},
  };
  for (const auto& c : cases) {
    // The arguments are written as text because a Json object built in code could not hold "id"
    // twice. Parsing has to accept the duplicate, so that it is the command that names the
    // repeated field.
    auto parsed = parse_json(c.args);
    ASSERT_TRUE(parsed.ok());
    auto answer = testing::call_command(command_table(), "download_videos_batch", *parsed);
    ASSERT_FALSE(answer.ok()) << c.args;
    EXPECT_EQ(answer.error(), c.error);
  }
  auto single_missing = testing::invoke_command("download_video", {{"downloadId", "d"}, {"url", link}});
  ASSERT_FALSE(single_missing.ok());
  EXPECT_EQ(single_missing.error(),
            "invalid args `outputPath` for command `download_video`: command download_video missing required key "
            "outputPath");
  // Checked once, after all the bad calls, so a trace left by any of them would show up here.
  EXPECT_TRUE(data::task_queue().list_all().empty());
  EXPECT_TRUE(timeline->take().empty());
  EXPECT_TRUE(service.seen().empty());
  EXPECT_TRUE(platform.seen().empty());
}

}  // namespace
}  // namespace pelmora::commands
