#include <algorithm>
#include <condition_variable>
#include <map>

#include "support/eventually.hpp"
#include "transcription_fixture.hpp"
#include "utils/system/process.hpp"

namespace pelmora::testing {
namespace {

class Batch : public Transcription {
 protected:
  void SetUp() override {
    Transcription::SetUp();
    settings_ready();
    install_placeholder_model();
    make_test_clip(home.dir() / "clip.mp4", 0.5);
    // Each recognition answers the id its WAV file is named after.
    answer_with([](const std::string& body) {
      return sse_success("text of " + fs::path(requested_audio(body)).stem().string(), 10);
    });
  }

  Json record(const std::string& id, std::optional<fs::path> path = {}, std::uint64_t duration_ms = 500) const {
    return Json{{"id", id},
                {"path", (path ? *path : home.dir() / "clip.mp4").string()},
                {"name", id + ".mp4"},
                {"duration_ms", duration_ms},
                {"duration_str", "00:00"},
                {"size_bytes", 1},
                {"size_str", "1 B"},
                {"width", 160},
                {"height", 120}};
  }
  ipc::Answer batch(const Json& videos, Json limit) {
    return call("transcribe_videos_batch", Json{{"videos", videos}, {"maxConcurrent", std::move(limit)}});
  }
  static std::vector<std::string> ids_in(const Json& answer) {
    std::vector<std::string> ids;
    for (const auto& item : answer.at("results")) ids.push_back(item.at("video_id").get<std::string>());
    return ids;
  }
  // The event lines that name `id`, in order, with the task ids left out.
  std::vector<std::string> stages_of(const std::vector<std::string>& lines, const std::string& id) const {
    std::vector<std::string> out;
    for (const auto& line : lines) {
      if (line.find("\"video_id\":\"" + id + "\"") == std::string::npos) continue;
      Json payload = Json::parse(line.substr(line.find('{')));
      out.push_back(payload.at("stage").get<std::string>() + " " + dump_json(payload.at("progress")));
    }
    return out;
  }
};

TEST_F(Batch, EmptyListAnswersAtOnce) {
  auto answer = batch(Json::array(), 2);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(dump_json(*answer), R"({"total":0,"completed":0,"failed":0,"results":[]})");
  EXPECT_TRUE(timeline->take().empty());
  EXPECT_TRUE(data::task_queue().list_all().empty());
}

TEST_F(Batch, ZeroLimitIsRefusedWithNoTaskAndNoEvent) {
  auto answer = batch(Json::array({record("a"), record("b")}), 0);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "maxConcurrent 必须至少为 1");
  EXPECT_TRUE(timeline->take().empty());
  EXPECT_TRUE(data::task_queue().list_all().empty());
  EXPECT_TRUE(recognition_bodies().empty());
}

TEST_F(Batch, LimitOneKeepsListOrderAndAFailedVideoReportsAfterItsTask) {
  const fs::path gone = home.dir() / "gone.mp4";
  auto answer = batch(Json::array({record("a"), record("b", gone), record("c")}), 1);
  ASSERT_TRUE(answer.ok()) << answer.error();
  const std::string missing = "音频提取失败: 文件不存在: " + gone.string();
  EXPECT_EQ(dump_json(*answer), dump_json(Json{{"total", 3},
                                               {"completed", 2},
                                               {"failed", 1},
                                               {"results", Json::array({
                                                               Json{{"video_id", "a"},
                                                                    {"video_name", "a.mp4"},
                                                                    {"transcript", "text of a"},
                                                                    {"error", nullptr},
                                                                    {"duration_ms", 500}},
                                                               Json{{"video_id", "b"},
                                                                    {"video_name", "b.mp4"},
                                                                    {"transcript", nullptr},
                                                                    {"error", missing},
                                                                    {"duration_ms", 0}},
                                                               Json{{"video_id", "c"},
                                                                    {"video_name", "c.mp4"},
                                                                    {"transcript", "text of c"},
                                                                    {"error", nullptr},
                                                                    {"duration_ms", 500}},
                                                           })}}));
  // One task per video, in list order (the history is newest first).
  auto history = data::task_queue().list_history();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[2].result, "text of a");
  EXPECT_EQ(history[1].status, data::TaskStatus::failed(missing));
  EXPECT_EQ(history[0].result, "text of c");

  auto lines = timeline->take();
  // One video after the other: b starts only after a completed.
  auto first_of = [&](const std::string& needle) {
    return std::find_if(lines.begin(), lines.end(), [&](auto& l) { return l.find(needle) != std::string::npos; });
  };
  EXPECT_LT(first_of(R"("stage":"completed","progress":1.0,"message":"转写完成")") - lines.begin(),
            first_of(R"({"video_id":"b")") - lines.begin());
  const std::string failed_task = task_failed(history[1].id, missing);
  const std::string failed_report = Transcription::video("b", "failed", "0.0", missing);
  auto task_line = std::find(lines.begin(), lines.end(), failed_task);
  ASSERT_NE(task_line, lines.end());
  ASSERT_NE(task_line + 1, lines.end());
  EXPECT_EQ(*(task_line + 1), failed_report);
  EXPECT_EQ(stages_of(lines, "b"), (std::vector<std::string>{"extracting_audio 0.0", "failed 0.0"}));
  EXPECT_EQ(stages_of(lines, "c"), (std::vector<std::string>{"extracting_audio 0.0", "extracting_audio 1.0",
                                                             "transcribing 0.0", "completed 1.0"}));
}

// A video is listed when its run ends, a little after its "completed" event, so
// no event tells the stand-in that a result is in. A new start does: with a limit
// of two and the first video held, the third starts only once the second has
// ended. The first is held until the third's request has come, so the second
// leads the results whatever the machine's load.
TEST_F(Batch, LimitTwoListsResultsInTheOrderTheyFinished) {
  std::mutex held_mutex;
  std::condition_variable third_came;
  bool third_asked = false;
  bool first_held_until_third = false;
  answer_with([&](const std::string& body) {
    const std::string id = fs::path(requested_audio(body)).stem().string();
    std::unique_lock lock(held_mutex);
    if (id == "third") {
      third_asked = true;
      third_came.notify_all();
    }
    if (id == "first") first_held_until_third = third_came.wait_for(lock, kStateDeadline, [&] { return third_asked; });
    return sse_success("text of " + id, 10);
  });
  auto answer = batch(Json::array({record("first"), record("second"), record("third")}), 2);
  ASSERT_TRUE(answer.ok()) << answer.error();
  {
    std::lock_guard lock(held_mutex);
    EXPECT_TRUE(first_held_until_third);
  }
  // Only the second's end is forced: the first and the third end in either order.
  std::vector<std::string> ids = ids_in(*answer);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], "second");
  std::sort(ids.begin() + 1, ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"second", "first", "third"}));
  EXPECT_EQ(answer->at("completed"), 3);
  // The tasks were added in list order: ids grow with the time they were added.
  // The history is newest first: the second's task ended before the first's.
  std::map<std::string, std::pair<std::size_t, std::string>> task_of;  // result -> place in history, id
  auto history = data::task_queue().list_history();
  ASSERT_EQ(history.size(), 3u);
  for (std::size_t i = 0; i < history.size(); ++i) task_of[history[i].result.value_or("")] = {i, history[i].id};
  ASSERT_EQ(task_of.size(), 3u);
  EXPECT_GT(task_of["text of second"].first, task_of["text of first"].first);
  EXPECT_LT(task_of["text of first"].second, task_of["text of second"].second);
  EXPECT_LT(task_of["text of second"].second, task_of["text of third"].second);
}

// An item's duration is the video's length for the exports, not the service's
// processing time: the record's, or the extracted sound track's when the record has none.
TEST_F(Batch, ItemsLastAsLongAsTheirVideos) {
  std::mutex mutex;
  std::map<std::string, std::string> probed;  // video id -> ffprobe's length of its WAV file
  answer_with([&](const std::string& body) {
    const fs::path wav = requested_audio(body);
    auto run =
        run_process(ProcessSpec{"/usr/bin/ffprobe",
                                {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", wav.string()},
                                std::nullopt,
                                {}});
    std::lock_guard lock(mutex);
    probed[wav.stem().string()] = run && run->success() ? run->out : "";
    return sse_success("text", 4321);
  });
  auto answer = batch(Json::array({record("known", {}, 61000), record("unknown", {}, 0)}), 1);
  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto& results = answer->at("results");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].at("duration_ms"), 61000);
  const double seconds = std::stod(probed.at("unknown"));
  EXPECT_GT(seconds, 0.4);
  EXPECT_EQ(results[1].at("duration_ms"), static_cast<std::uint64_t>(seconds * 1000 + 1e-6));
  // transcribe_video keeps answering the service's time.
  auto single = call("transcribe_video", Json{{"videoPath", (home.dir() / "clip.mp4").string()}, {"videoId", "one"}});
  ASSERT_TRUE(single.ok()) << single.error();
  EXPECT_EQ(single->at("duration_ms"), 4321);
}

TEST_F(Batch, WithoutAModelEveryVideoFails) {
  fs::remove_all(home.root() / "models");
  auto answer = batch(Json::array({record("a"), record("b"), record("c")}), 2);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->at("total"), 3);
  EXPECT_EQ(answer->at("completed"), 0);
  EXPECT_EQ(answer->at("failed"), 3);
  for (const auto& item : answer->at("results")) {
    EXPECT_EQ(item.at("error"), "语音识别模型未安装，请先在设置页下载模型");
    EXPECT_TRUE(item.at("transcript").is_null());
  }
  EXPECT_TRUE(recognition_bodies().empty());
}

TEST_F(Batch, ABadRecordRejectsTheWholeCallBeforeAnyVideo) {
  Json broken = record("b");
  broken.erase("duration_str");
  Json no_thumbnail = record("a");
  auto answer = batch(Json::array({no_thumbnail, broken}), 2);
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().find("duration_str"), std::string::npos) << answer.error();
  EXPECT_TRUE(data::task_queue().list_all().empty());
  EXPECT_TRUE(timeline->take().empty());
}

// Recognitions overlap up to the limit and never beyond; extractions never
// overlap. The first `limit` requests are held until that many are in flight:
// however long the extractions before them take, as only the code can end it.
TEST_F(Batch, RunsAtMostTheLimitAtOnceAndExtractsOneAtATime) {
  std::mutex held_mutex;
  std::condition_variable arrived;
  int seen = 0;
  int limit = 0;
  answer_with([&](const std::string& body) {
    {
      std::unique_lock lock(held_mutex);
      arrived.notify_all();
      if (++seen <= limit) arrived.wait_for(lock, kStateDeadline, [&] { return in_flight.load() >= limit; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return sse_success("text of " + fs::path(requested_audio(body)).stem().string(), 10);
  });
  for (int l : {2, 3}) {
    SCOPED_TRACE(l);
    {
      std::lock_guard lock(held_mutex);
      seen = 0;
      limit = l;
    }
    most_in_flight = 0;
    Json videos = Json::array();
    for (int i = 0; i < l + 2; ++i) videos.push_back(record(std::to_string(l) + "-" + std::to_string(i)));
    auto answer = batch(videos, l);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->at("completed"), l + 2);
    EXPECT_EQ(most_in_flight.load(), l);

    // Between one video's extraction start and end, no other video extracts.
    std::string extracting;
    for (const auto& line : timeline->take()) {
      if (line.find("extracting_audio") == std::string::npos) continue;
      Json payload = Json::parse(line.substr(line.find('{')));
      const std::string id = payload.at("video_id").get<std::string>();
      if (payload.at("progress") == 0.0) {
        EXPECT_EQ(extracting, "") << id << " began while " << extracting << " extracted";
        extracting = id;
      } else {
        EXPECT_EQ(extracting, id);
        extracting.clear();
      }
    }
  }
}

}  // namespace
}  // namespace pelmora::testing
