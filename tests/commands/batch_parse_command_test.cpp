#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>

#include "commands/batch_parse.hpp"
#include "core/dataservices/batch_link_parser.hpp"
#include "core/dataservices/parse_video_link.hpp"
#include "core/links/data_service_settings.hpp"
#include "data/task_queue.hpp"
#include "ipc/events.hpp"
#include "ipc/records/link_records.hpp"
#include "support/call_command.hpp"
#include "support/data_service_env.hpp"
#include "support/eventually.hpp"
#include "support/held_link_parse.hpp"
#include "support/stand_in.hpp"
#include "support/timeline.hpp"
#include "utils/system/clock.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::commands {
namespace {

using namespace core::dataservices;

using Outcome = Result<OlvarnVideoData, McpError>;

// The author and the likes are the same in each record, so tests tell records apart by title. An
// empty url makes a record that the batch has to count as a failure.
OlvarnVideoData record(const std::string& title, const std::string& url = "https://cdn.test/v.mp4") {
  OlvarnVideoData v;
  v.video_url = url;
  v.title = title;
  v.author = "作者";
  v.likes = 3;
  return v;
}

// Base fixture that replaces the clock's sleep and the event sink with entries in the timeline, so
// retries and pauses between links take no real time.
class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    install_settings(testing::loopback_data_services());
    Clock clock;
    // The lambda holds its own share of the timeline, because TearDown() leaves this clock
    // installed and the timeline must outlive the fixture for as long as the clock does.
    clock.sleep = [t = timeline](std::chrono::milliseconds ms) { t->add("wait " + std::to_string(ms.count())); };
    install_clock(clock);
    ipc::set_event_sink(timeline);
    // The third value is the wait between links in milliseconds, the fourth the number of attempts
    // for a link.
    write_mcp_config(McpSettingsUpdate{std::nullopt, std::nullopt, 100, 3, std::nullopt});
  }
  void TearDown() override { ipc::set_event_sink(nullptr); }

  // Answers scripted links attempt by attempt; any other link goes to the real resolver.
  LinkResolver scripted() {
    return [this](const McpClient& client, std::string_view link) -> Outcome {
      timeline->add("resolve " + std::string(link));
      auto it = script.find(std::string(link));
      if (it == script.end()) return resolve_share_link(link, client.cancel_flag());
      // The answer is copied before the erase, which would otherwise destroy it. The last answer
      // of a script is never removed, so a script with one entry gives that answer on each
      // attempt.
      Outcome next = it->second.front();
      if (it->second.size() > 1) it->second.erase(it->second.begin());
      return next;
    };
  }

  // `result` is the answer: its item for this link goes with the event.
  std::string progress_event(int current, int total, int success, int failed, const std::string& link,
                             const Json& result) {
    // current counts from one, so link 3 of a batch takes results[2]. Reusing the item from the
    // final answer checks that the event carried exactly the same item.
    return "event mcp:parse-progress {\"current\":" + std::to_string(current) + ",\"total\":" + std::to_string(total) +
           ",\"success\":" + std::to_string(success) + ",\"failed\":" + std::to_string(failed) +
           ",\"current_link\":\"" + link + "\",\"current_result\":" + dump_json(result["results"][current - 1]) + "}";
  }
  // The float is widened to double without rounding, so the expected number is the value of 0.2f,
  // slightly above 0.2, and not the double 0.2.
  std::string task_progress(const std::string& id, float progress) {
    return "event task-progress " +
           dump_json(Json{{"progress", static_cast<double>(progress)}, {"status", "running"}, {"task_id", id}});
  }

  std::shared_ptr<testing::Timeline> timeline = std::make_shared<testing::Timeline>();
  std::map<std::string, std::vector<Outcome>> script;
};

// Five links cover success, an invalid link, a lasting rate limit, success on the third attempt
// and a record without a video address.
TEST_F(Batch, EachKindOfLinkWithItsAttemptsWaitsAndEvents) {
  const std::string ok = "https://v.zaliqo.com/ok", bad = "https://example.com/clip",
                    rate = "https://v.zaliqo.com/rate", flaky = "https://v.zaliqo.com/flaky",
                    bare = "https://v.zaliqo.com/page-only";
  script[ok] = {record("one")};
  script[rate] = {err(McpError::rate_limited())};
  // Two failures and then a record: the third attempt succeeds, giving a retry_count of 2 and no
  // error in the item.
  script[flaky] = {err(McpError::timeout()), err(McpError::network("reset")), record("three")};
  script[bare] = {record("title only", "")};  // a record without a video address

  // The links are wrapped in a space and a line feed, a no-break space and an ideographic space.
  // The script is keyed by the bare link, so resolving, results and the stored task all depend on
  // the trimming.
  auto answer =
      parse_links_batch_command({" " + ok + "\n", "\xc2\xa0" + bad, rate + "\xe3\x80\x80", flaky, bare}, scripted());
  ASSERT_TRUE(answer.ok()) << answer.error();
  const Json& r = *answer;
  EXPECT_EQ(r["total"], 5);
  EXPECT_EQ(r["success"], 2);
  EXPECT_EQ(r["failed"], 3);

  // retry_count counts the attempts after the first, so three attempts give 2. The invalid link
  // has no script and goes to the real resolver, whose refusal is final and is not retried.
  struct Expected {
    std::string link;
    bool success;
    std::optional<std::string> error;
    std::uint32_t retry_count;
  } expected[] = {
      {ok, true, std::nullopt, 0},
      {bad, false, "链接无效: " + bad, 0},
      {rate, false, "频率限制", 2},
      {flaky, true, std::nullopt, 2},
      {bare, false, "链接解析失败: 未获取到视频地址", 2},
  };
  ASSERT_EQ(r["results"].size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const Json& item = r["results"][i];
    EXPECT_EQ(item["link"], expected[i].link);
    EXPECT_EQ(item["success"], expected[i].success) << expected[i].link;
    EXPECT_EQ(item["error"], expected[i].error ? Json(*expected[i].error) : Json(nullptr)) << expected[i].link;
    EXPECT_EQ(item["retry_count"], expected[i].retry_count) << expected[i].link;
    EXPECT_EQ(!item["video_info"].is_null(), expected[i].success) << expected[i].link;
  }
  EXPECT_EQ(r["results"][3]["video_info"]["title"], "three");

  auto& queue = data::task_queue();
  auto history = queue.list_history();
  ASSERT_EQ(history.size(), 1u);
  const auto& task = history.front();
  const std::string id = task.id;
  EXPECT_EQ(task.status, data::TaskStatus::completed());
  EXPECT_EQ(task.result, "解析完成: 2 成功, 3 失败");
  EXPECT_EQ(task.progress, 1.0f);
  EXPECT_EQ(std::get<data::TaskType::LinkParsing>(task.task_type.value).links,
            (std::vector<std::string>{ok, bad, rate, flaky, bare}));
  EXPECT_FALSE(queue.peek_current_task());

  // Each failed attempt that may be retried is followed by a wait, even the last one: 200 ms after
  // a rate limit, 500 ms after a timeout, a network error or a missing address. The 100 ms wait
  // comes only between links, so none follows the fifth. For each link the parse event precedes
  // the task's progress, and both completion events come after all the links.
  std::vector<std::string> steps = {
      "resolve " + ok,
      progress_event(1, 5, 1, 0, ok, r),
      task_progress(id, 0.2f),
      "wait 100",
      "resolve " + bad,
      progress_event(2, 5, 1, 1, bad, r),
      task_progress(id, 0.4f),
      "wait 100",
      "resolve " + rate,
      "wait 200",
      "resolve " + rate,
      "wait 200",
      "resolve " + rate,
      "wait 200",
      progress_event(3, 5, 1, 2, rate, r),
      task_progress(id, 0.6f),
      "wait 100",
      "resolve " + flaky,
      "wait 500",
      "resolve " + flaky,
      "wait 500",
      "resolve " + flaky,
      progress_event(4, 5, 2, 2, flaky, r),
      task_progress(id, 0.8f),
      "wait 100",
      "resolve " + bare,
      "wait 500",
      "resolve " + bare,
      "wait 500",
      "resolve " + bare,
      "wait 500",
      progress_event(5, 5, 2, 3, bare, r),
      task_progress(id, 1.0f),
      "event task-completed {\"result\":\"2/5 成功\",\"task_id\":\"" + id + "\"}",
      "event mcp:parse-complete " + dump_json(r),
  };
  EXPECT_EQ(timeline->steps, steps);
  // Comparing the text also fixes the order of the fields and shows that error is written as null,
  // not left out.
  EXPECT_EQ(dump_json(r["results"][0]),
            "{\"link\":\"" + ok + "\",\"success\":true,\"video_info\":" + dump_json(ipc::to_json(record("one"))) +
                ",\"error\":null,\"retry_count\":0}");
}

// With no attempts allowed the resolver is never asked, so even the malformed link x gets the
// general error and not the one for an invalid link. Three items still have two waits of 40 ms
// between them.
TEST_F(Batch, NoAttemptsWhenMaxRetriesIsZero) {
  write_mcp_config(McpSettingsUpdate{std::nullopt, std::nullopt, 40, 0, std::nullopt});
  auto answer = parse_links_batch_command({"https://v.zaliqo.com/a", "https://v.zaliqo.com/a", "x"}, scripted());
  ASSERT_TRUE(answer.ok());
  ASSERT_EQ((*answer)["results"].size(), 3u);  // the same link twice gives two items
  for (const auto& item : (*answer)["results"]) {
    EXPECT_EQ(item["success"], false);
    EXPECT_EQ(item["error"], "未知错误");
    EXPECT_EQ(item["retry_count"], 0);
    EXPECT_TRUE(item["video_info"].is_null());
  }
  std::vector<std::string> resolver_calls, waits;
  for (const auto& s : timeline->steps) {
    if (s.rfind("resolve", 0) == 0) resolver_calls.push_back(s);
    if (s.rfind("wait", 0) == 0) waits.push_back(s);
  }
  EXPECT_TRUE(resolver_calls.empty());
  EXPECT_EQ(waits, (std::vector<std::string>{"wait 40", "wait 40"}));
  EXPECT_EQ(data::task_queue().list_history().front().result, "解析完成: 0 成功, 3 失败");
}

// The check comes before a task is created, so neither the queue nor the timeline shows a trace of
// the call. An empty list and a list of blanks end the same way.
TEST_F(Batch, NothingLeftAfterTrimmingIsTheOnlyError) {
  for (const auto& links : {std::vector<std::string>{"", "  ", "\xe3\x80\x80", "\t\n"}, std::vector<std::string>{}}) {
    auto answer = parse_links_batch_command(links, scripted());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "没有有效的链接");
  }
  EXPECT_EQ(data::task_queue().queue_stats().total, 0u);
  EXPECT_TRUE(timeline->steps.empty());
}

// The batch's task in the current slot, once it is there.
std::string current_task_id() {
  // Gives an empty string while no task is current, which lets callers poll it before the batch
  // has started.
  auto current = data::task_queue().peek_current_task();
  return current ? current->id : std::string();
}

// Goes through the registered command by name, so these tests also cover how its taskId argument
// is read.
ipc::Answer task_command(const char* name, const std::string& id) {
  return testing::invoke_command(name, Json{{"taskId", id}});
}

bool has_step_starting(const std::vector<std::string>& steps, const std::string& start) {
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  for (const auto& s : steps)
    if (s.rfind(start, 0) == 0) return true;
  return false;
}

TEST_F(Batch, CancelStopsBeforeTheNextLinkAndLeavesHandQueuedTasksAlone) {
  auto& queue = data::task_queue();
  // This task is queued before the batch begins, yet must stay pending: the batch neither runs it
  // nor cancels it along with its own.
  const std::string manual = queue.add_task(data::TaskType::LinkParsing{{"queued by hand"}});
  const std::string a = "https://v.zaliqo.com/a", b = "https://v.zaliqo.com/b", c = "https://v.zaliqo.com/c";
  script[a] = {record("a")};
  script[b] = {record("b")};
  script[c] = {record("c")};
  std::string id;
  // Cancelling from inside the resolver fixes the moment: link a is finished, b is under way and c
  // has not begun, with no second thread to time.
  auto cancel_at_b = [&](const McpClient& client, std::string_view link) {
    if (link == b) {
      id = current_task_id();
      EXPECT_TRUE(task_command("cancel_task", id).ok());
    }
    // Still returns the record for b. The batch has to drop it, which is why "resolve b" is the
    // last step and no progress event follows.
    return scripted()(client, link);
  };
  auto answer = parse_links_batch_command({a, b, c}, cancel_at_b);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "任务已取消");

  // The link that finished went out with its record; the one under way and the rest never did.
  auto steps = timeline->take();
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[0], "resolve " + a);
  EXPECT_NE(steps[1].find("\"current_result\":{\"link\":\"" + a + "\",\"success\":true"), std::string::npos)
      << steps[1];
  EXPECT_EQ(steps.back(), "resolve " + b);
  EXPECT_FALSE(has_step_starting(steps, "resolve " + c));
  EXPECT_FALSE(has_step_starting(steps, "event task-completed"));
  EXPECT_FALSE(has_step_starting(steps, "event mcp:parse-complete"));

  EXPECT_EQ(queue.find_task_status(id), data::TaskStatus::cancelled());
  EXPECT_EQ(queue.find_task_status(manual), data::TaskStatus::pending());
  EXPECT_FALSE(queue.peek_current_task());
  // The job is gone: its task's id reaches nothing any more.
  EXPECT_EQ(task_command("cancel_task", id).error(), "任务不存在: " + id);
}

// Runs a batch on a second thread, so that the test can act on it while it is paused between two
// links.
class HeldBatch : public Batch {
 protected:
  // Runs the batch on its own thread; the resolver pauses the task at `pause_at`.
  std::future<ipc::Answer> start(std::vector<std::string> links, const std::string& pause_at) {
    // The links and pause_at are captured by value because the thread goes on after start() has
    // returned, when a reference to a temporary argument would be dangling.
    return std::async(std::launch::async, [this, links = std::move(links), pause_at] {
      auto pause_then_resolve = [this, pause_at](const McpClient& client, std::string_view link) {
        // The pause arrives while this link is being resolved. The link is still finished and
        // reported, and the batch then stops before the next one.
        if (link == pause_at) EXPECT_TRUE(task_command("pause_task", current_task_id()).ok());
        return scripted()(client, link);
      };
      return parse_links_batch_command(links, pause_then_resolve);
    });
  }
  // Waits until the batch reported its first link as paused and is held.
  std::string wait_until_held() {
    std::string id;
    // The lock is needed because the batch thread adds steps while this loop reads them. A
    // progress event with status paused shows that the first link is done and the pause was
    // noticed. If the wait runs out, the expectation fails but the last id read is still returned.
    EXPECT_TRUE(testing::eventually([&] {
      id = current_task_id();
      std::lock_guard lock(timeline->mutex);
      for (const auto& s : timeline->steps)
        if (s.rfind("event task-progress", 0) == 0 && s.find("\"status\":\"paused\"") != std::string::npos) return true;
      return false;
    }));
    return id;
  }
};

TEST_F(HeldBatch, PauseHoldsBeforeTheNextLinkAndResumeGivesTheSameResult) {
  const std::string a = "https://v.zaliqo.com/a", b = "https://v.zaliqo.com/b";
  script[a] = {record("a")};
  script[b] = {record("b")};
  // This run without a pause supplies the answer that the paused run has to equal in full.
  auto uninterrupted = parse_links_batch_command({a, b}, scripted());
  ASSERT_TRUE(uninterrupted.ok());
  script[a] = {record("a")};
  script[b] = {record("b")};
  // The first run's steps must go, since they contain "resolve b" and the check below looks for
  // its absence.
  timeline->take();

  auto running = start({a, b}, a);
  const std::string id = wait_until_held();
  // Held: the task stays paused and the next link is not begun.
  EXPECT_EQ(data::task_queue().find_task_status(id), data::TaskStatus::paused());
  EXPECT_FALSE(has_step_starting(timeline->steps, "resolve " + b));

  // The resume has to come before get(), which returns only when the batch thread has finished and
  // would block while the batch is held.
  ASSERT_TRUE(task_command("resume_task", id).ok());
  auto answer = running.get();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, *uninterrupted);
  EXPECT_EQ(data::task_queue().find_task_status(id), data::TaskStatus::completed());
}

TEST_F(HeldBatch, PauseThenCancelEndsCancelled) {
  const std::string a = "https://v.zaliqo.com/a", b = "https://v.zaliqo.com/b";
  script[a] = {record("a")};
  script[b] = {record("b")};
  auto running = start({a, b}, a);
  const std::string id = wait_until_held();
  // Cancelling alone must release the held batch; no resume is sent, and link b is never begun.
  ASSERT_TRUE(task_command("cancel_task", id).ok());
  auto answer = running.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "任务已取消");
  EXPECT_FALSE(has_step_starting(timeline->steps, "resolve " + b));
  EXPECT_FALSE(has_step_starting(timeline->steps, "event task-completed"));
  EXPECT_EQ(data::task_queue().find_task_status(id), data::TaskStatus::cancelled());
}

TEST_F(Batch, CancelClosesTheRequestUnderWayAndSendsNoOther) {
  // Declared before running, so it is destroyed after it. The future from std::async waits for its
  // thread when destroyed, which keeps both servers alive until the batch has ended.
  testing::HeldLinkParse held(*current_settings<core::links::DataServiceSettings>());
  auto& [web, local] = held;
  const std::string first = held.share_link(1), second = held.share_link(2);
  auto running = std::async(std::launch::async, [&] {
    return testing::invoke_command("parse_zaliqo_links_batch", Json{{"links", {first, second}}});
  });
  // Waiting for the first request to arrive makes sure that the cancel meets a link under way and
  // not a batch that has yet to send anything.
  ASSERT_TRUE(testing::eventually([&] { return local.requests().size() == 1; }));
  const std::string id = current_task_id();
  ASSERT_TRUE(task_command("cancel_task", id).ok());

  auto answer = running.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "任务已取消");
  // The connection must close because of the cancel. The unchanged request count and the unvisited
  // second share page show that nothing further was sent.
  EXPECT_TRUE(testing::eventually([&] { return local.open_connections() == 0; }));
  EXPECT_EQ(local.requests().size(), 1u);
  EXPECT_EQ(web.seen_at("/s/2").size(), 0u);
  EXPECT_FALSE(has_step_starting(timeline->steps, "event task-completed"));
  EXPECT_EQ(data::task_queue().find_task_status(id), data::TaskStatus::cancelled());
}

// Takes the whole path through the command: the share link redirects to the video page on one
// server, and the other one supplies the data.
TEST_F(Batch, CommandResolvesThroughTheRealResolver) {
  testing::StandIn web, local;
  web.server().Get("/s/share", [](auto&, auto& res) { res.set_redirect("/video/42"); });
  web.server().Get("/video/42", [](auto&, auto& res) { res.set_content("page", "text/html"); });
  local.server().Get("/parse", [](auto&, auto& res) {
    res.set_content(R"({"status":"success","data":{"title":"t","download_url":"http://cdn.test/42.mp4","author":"a",
        "video_id":"42","likes":1,"comments":2,"shares":3}})",
                    "application/json");
  });
  web.start();
  local.start();
  // Works on a copy of the current settings and changes two addresses, so the fixture's other
  // loopback values stay in force.
  auto data_services = *current_settings<core::links::DataServiceSettings>();
  data_services.platform_web_base = web.base_url();
  data_services.local_service_base = local.base_url();
  install_settings(data_services);

  const std::string link = web.base_url() + "/s/share?from=zaliqo.com";
  auto answer = testing::call_command("parse_zaliqo_links_batch", dump_json(Json{{"links", {link, "nope"}}}));
  ASSERT_TRUE(answer.ok()) << answer.error();
  // download_url from the service becomes video_url, and the cover and the duration, which the
  // reply lacks, become an empty string and 0. The link "nope" fails by itself without failing the
  // batch.
  EXPECT_EQ(dump_json(*answer),
            "{\"total\":2,\"success\":1,\"failed\":1,\"results\":[{\"link\":\"" + link +
                "\",\"success\":true,\"video_info\":{\"video_url\":\"http://cdn.test/42.mp4\",\"title\":\"t\","
                "\"author\":\"a\",\"likes\":1,\"comments\":2,\"shares\":3,\"cover_url\":\"\",\"duration\":0},"
                "\"error\":null,\"retry_count\":0},{\"link\":\"nope\",\"success\":false,\"video_info\":null,"
                "\"error\":\"链接无效: nope\",\"retry_count\":0}]}");

  // A string in place of the list is refused while the arguments are read. Only the start of the
  // message is compared, leaving the wording of the cause open.
  auto rejected = testing::call_command("parse_zaliqo_links_batch", R"({"links":"one"})");
  ASSERT_FALSE(rejected.ok());
  EXPECT_EQ(rejected.error().rfind("invalid args `links` for command `parse_zaliqo_links_batch`: ", 0), 0u);
}

}  // namespace
}  // namespace pelmora::commands
