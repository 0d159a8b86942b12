// Cancelling and pausing transcriptions through their queue tasks: FFmpeg is
// ended, the speech request closed, the WAV file removed, a batch stopped.
#include <signal.h>

#include <future>

#include "core/services/service_settings.hpp"
#include "support/eventually.hpp"
#include "support/hanging_service.hpp"
#include "support/media_tools.hpp"
#include "transcription_fixture.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::testing {
namespace {

// The transcribing calls answer only when their run has ended, so these tests start them on
// another thread and use the test thread to watch the queue and the events and to send the cancel,
// pause or resume.
class TranscriptionJobs : public Transcription {
 protected:
  void SetUp() override {
    Transcription::SetUp();
    settings_ready();
    install_placeholder_model();
  }
  void TearDown() override {
    // Opened before the members are destroyed: a recognition handler may still be waiting on the
    // gate, as in the cancelled batch, and the gate goes before the base's service that runs the
    // handler.
    gate.open();
    Transcription::TearDown();
  }

  fs::path clip(const std::string& name) {
    const fs::path path = home.dir() / "clips" / (name + ".mp4");
    fs::create_directories(path.parent_path());
    make_test_clip(path);
    return path;
  }
  std::future<ipc::Answer> start_single(const fs::path& video, const std::string& id) {
    // Both arguments are copied into the lambda, because callers pass temporaries such as
    // clip("one") that may be gone before the new thread reads them.
    return std::async(std::launch::async, [video, id] {
      return call("transcribe_video", Json{{"videoPath", video.string()}, {"videoId", id}});
    });
  }
  // Records v1 to v<count>, each with a real clip of its own behind it, so a batch can extract
  // them: videos(2) gives v1 and v2.
  Json videos(int count) {
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
      const std::string id = "v" + std::to_string(i);
      list.push_back({{"id", id},
                      {"path", clip(id).string()},
                      {"name", id + ".mp4"},
                      {"duration_ms", 1000},
                      {"duration_str", "00:01"},
                      {"size_bytes", 1},
                      {"size_str", "1 B"},
                      {"width", 0},
                      {"height", 0}});
    }
    return list;
  }
  std::future<ipc::Answer> start_batch(const Json& list) {
    return std::async(std::launch::async, [list] {
      // A limit of one runs the videos one after the other, so one task at a time is open and the
      // tests can tell which video it belongs to.
      return call("transcribe_videos_batch", Json{{"videos", list}, {"maxConcurrent", 1}});
    });
  }
  void speech_at(int port) {
    core::services::ServiceSettings ports;
    ports.speech_service_port = static_cast<std::uint16_t>(port);
    install_settings(ports);
  }
  // The transcription tasks not finished, oldest first.
  static std::vector<data::Task> open_tasks() {
    std::vector<data::Task> out;
    for (auto& task : data::task_queue().list_pending()) out.push_back(std::move(task));
    return out;
  }
  static ipc::Answer task_command(const char* name, const std::string& id) {
    return call(name, Json{{"taskId", id}});
  }
  // Searches the recorded steps without removing them, so it can be polled and asked again. The
  // lock is needed because events arrive from the thread that runs the call.
  bool heard(const std::string& text) {
    std::lock_guard lock(timeline->mutex);
    for (const auto& s : timeline->steps)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  // Cancels the one task under way; answers its id once the call has answered
  // "任务已取消" (empty when it did not).
  std::string cancel_the_open_task(std::future<ipc::Answer>& running) {
    auto tasks = open_tasks();
    EXPECT_EQ(tasks.size(), 1u);
    // An ASSERT cannot be used in a function that returns a value, so each failure returns an
    // empty id and the caller asserts on that.
    if (tasks.size() != 1 || !task_command("cancel_task", tasks[0].id).ok()) return {};
    // Blocks until the call has answered and uses the future up; a caller must not call get() on
    // it again.
    auto answer = running.get();
    if (answer.ok() || answer.error() != "任务已取消") return {};
    return tasks[0].id;
  }
  bool no_wav_left() const {
    // A run may end before the folder exists, and directory_iterator would throw on a missing one.
    if (!fs::exists(temp())) return true;
    for (const auto& entry : fs::directory_iterator(temp()))
      if (entry.path().extension() == ".wav") return false;
    return true;
  }

  Gate gate;
  std::atomic<int> asked{0};  // recognitions the stand-in was asked for
};

TEST_F(TranscriptionJobs, CancelDuringRecognitionClosesTheSpeechRequest) {
  HangingService speech("/transcribe");
  speech_at(speech.port());
  auto running = start_single(clip("one"), "v1");
  // Waiting for the request places the cancel inside the recognition, after the extraction is
  // over.
  ASSERT_TRUE(eventually([&] { return speech.requests().size() == 1; }));
  const std::string cancelled = cancel_the_open_task(running);
  ASSERT_FALSE(cancelled.empty());
  // Polled, because the server may notice the closed connection a little after the call has
  // answered.
  EXPECT_TRUE(eventually([&] { return speech.open_connections() == 0; }));
  EXPECT_EQ(speech.requests().size(), 1u);
  EXPECT_TRUE(no_wav_left());
  EXPECT_EQ(data::task_queue().find_task_status(cancelled), data::TaskStatus::cancelled());
  // A cancelled task must not also be announced as completed or failed.
  EXPECT_FALSE(heard("event task-completed"));
  EXPECT_FALSE(heard("event task-failed"));
}

TEST_F(TranscriptionJobs, CancelDuringExtractionEndsFfmpeg) {
  // Made before the tools are replaced, so the FFmpeg that never ends cannot be the one asked to
  // make the clip.
  const fs::path video = clip("one");
  MediaToolsPath tools{home.dir() / "work", home.dir() / "bin", false};
  // An FFmpeg that writes part of its output, notes its process id and never ends.
  tools.stand_in("ffmpeg",
                 "case \"$1\" in -version) echo 'ffmpeg version stand-in'; exit 0;; esac\n"
                 "for last; do :; done\n"
                 "printf partial > \"$last\"\n"
                 "echo $$ > ffmpeg.pid\n"
                 "exec /bin/sleep 600");
  tools.stand_in("ffprobe", "echo 'ffprobe version stand-in'");
  // The script writes to a relative path, so this place holds only if FFmpeg runs in the work
  // folder.
  const fs::path pid_file = home.dir() / "work" / "ffmpeg.pid";

  auto running = start_single(video, "v1");
  // The shell creates the file before echo fills it; without the size check std::stoi could be
  // given an empty string and throw.
  ASSERT_TRUE(eventually([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; }));
  // The script ends in exec, which keeps the process id, so the number noted is also that of the
  // sleep that must be ended.
  const pid_t ffmpeg = std::stoi(read_file(pid_file));
  const std::string cancelled = cancel_the_open_task(running);
  ASSERT_FALSE(cancelled.empty());
  // Signal 0 sends nothing and only tests whether the process exists. An ended child that nobody
  // has waited for still counts as existing, so this also needs the child to be reaped.
  EXPECT_TRUE(eventually([&] { return ::kill(ffmpeg, 0) != 0; }));
  EXPECT_TRUE(no_wav_left());
  EXPECT_TRUE(recognition_bodies().empty());
  EXPECT_EQ(data::task_queue().find_task_status(cancelled), data::TaskStatus::cancelled());
}

TEST_F(TranscriptionJobs, CancelledBatchStartsNoFurtherVideoAndKeepsWhatFinished) {
  answer_with([this](const std::string&) {
    if (++asked == 2) gate.wait();  // the second recognition is held until the test ends
    return sse_success("words", 1500);
  });
  auto running = start_batch(videos(3));
  // At two requests v1 has been answered and v2 is held in its recognition, so v2's is the one
  // task left to cancel.
  ASSERT_TRUE(eventually([&] { return asked.load() == 2; }));
  const std::string cancelled = cancel_the_open_task(running);
  ASSERT_FALSE(cancelled.empty());
  EXPECT_EQ(asked.load(), 2);
  auto history = data::task_queue().list_history();
  ASSERT_EQ(history.size(), 2u);  // the third video never began
  EXPECT_EQ(history[0].status, data::TaskStatus::cancelled());
  EXPECT_EQ(history[1].status, data::TaskStatus::completed());
  EXPECT_EQ(history[1].result, "words");
  // The queue calls the task cancelled, while the video's own report uses the "failed" stage with
  // the cancel text.
  EXPECT_TRUE(heard(video("v2", "failed", "0.0", "任务已取消")));
  EXPECT_TRUE(no_wav_left());
}

class PausedBatch : public TranscriptionJobs {
 protected:
  // Pauses the first video's task while its recognition is held, lets it finish
  // and waits until the second video is held before its extraction. Answers the
  // second video's task.
  std::string pause_during_first_recognition() {
    answer_with([this](const std::string&) {
      if (++asked == 1) gate.wait();
      return sse_success("words", 1500);
    });
    running = start_batch(list);
    EXPECT_TRUE(eventually([&] { return asked.load() == 1; }));
    // The recognition is held at the gate, so the first task is certain to be still open when it
    // is paused.
    auto first = open_tasks();
    EXPECT_EQ(first.size(), 1u);
    if (first.empty()) return {};
    EXPECT_TRUE(task_command("pause_task", first[0].id).ok());
    gate.open();
    std::string second;
    EXPECT_TRUE(eventually([&] {
      auto tasks = open_tasks();
      // Between the two videos the queue may show the first task or none at all; the poll goes on
      // until the single open task has a new id.
      if (tasks.size() != 1 || tasks[0].id == first[0].id) return false;
      second = tasks[0].id;
      return heard(R"("status":"paused","task_id":")" + second);
    }));
    // The pause does not break off the recognition under way: the first task still completes, and
    // the hold falls on the second.
    EXPECT_EQ(data::task_queue().find_task_status(first[0].id), data::TaskStatus::completed());
    EXPECT_EQ(data::task_queue().find_task_status(second), data::TaskStatus::paused());
    EXPECT_FALSE(heard(video("v2", "extracting_audio", "1.0", "音频提取完成")));
    EXPECT_EQ(asked.load(), 1);
    return second;
  }

  // Built while the fixture is constructed, before SetUp; this works because the base's home
  // already exists. It is a member so that a test can send the same list twice.
  Json list = videos(2);
  std::future<ipc::Answer> running;
};

TEST_F(PausedBatch, ResumeGivesTheResultOfAnUninterruptedRun) {
  const std::string second = pause_during_first_recognition();
  ASSERT_FALSE(second.empty());
  ASSERT_TRUE(task_command("resume_task", second).ok());
  auto answer = running.get();
  ASSERT_TRUE(answer.ok()) << answer.error();

  // The same answerer serves this run without holding it: the count has passed one and the gate is
  // open.
  auto uninterrupted = call("transcribe_videos_batch", Json{{"videos", list}, {"maxConcurrent", 1}});
  ASSERT_TRUE(uninterrupted.ok()) << uninterrupted.error();
  EXPECT_EQ(*answer, *uninterrupted);
  // Keeps two equally failed runs from passing as equal answers.
  EXPECT_EQ((*answer)["completed"], 2);
}

// The first video has finished, yet the call as a whole answers with the cancel error. The count
// staying at one shows that the held video never reached recognition.
TEST_F(PausedBatch, CancelWhileHeldEndsCancelled) {
  const std::string second = pause_during_first_recognition();
  ASSERT_FALSE(second.empty());
  ASSERT_TRUE(task_command("cancel_task", second).ok());
  auto answer = running.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "任务已取消");
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(data::task_queue().find_task_status(second), data::TaskStatus::cancelled());
  EXPECT_TRUE(no_wav_left());
}

}  // namespace
}  // namespace pelmora::testing
