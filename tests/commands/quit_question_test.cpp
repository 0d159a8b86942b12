// Quitting while work runs: the question, its two answers, and what the running
// app's steps do with the process-wide task queue.
#include "commands/quit_question.hpp"

#include <gtest/gtest.h>

#include <future>

#include "commands/job_registry.hpp"
#include "commands/task_queue.hpp"
#include "commands/window.hpp"
#include "data/task_queue.hpp"
#include "support/data_service_env.hpp"
#include "support/eventually.hpp"
#include "support/held_link_parse.hpp"
#include "support/recording_app.hpp"

namespace pelmora::commands {
namespace {

using testing::RecordingApp;
using Actions = std::vector<std::string>;

// Steps that record what they are asked to do; the question stays open until answered.
class FakeSteps : public QuitSteps {
 public:
  // Writes to the caller's log, which must outlive the steps. Sharing one log lets a test see the
  // order of asking, cancelling and ending.
  explicit FakeSteps(Actions& log) : log_(log) {}
  // What work_running() reports. Tests change it by hand; cancel_work() leaves it as it is.
  bool running = true;
  // Callbacks of questions not yet answered, oldest first.
  std::vector<platform::QuestionAnswered> questions;

  bool work_running() override { return running; }
  void ask(platform::QuestionAnswered answered) override {
    log_.push_back("ask");
    questions.push_back(std::move(answered));
  }
  void cancel_work() override { log_.push_back("cancel"); }

 private:
  Actions& log_;
};

// Member order matters: `steps` is built from `log` and `quit` from `steps`, and members are
// initialised in the order they are declared.
struct Fixture {
  Actions log;
  std::shared_ptr<FakeSteps> steps = std::make_shared<FakeSteps>(log);
  QuitQuestion quit{steps};
  void request() {
    // The callback keeps `this`, so the fixture must stay in place while a question is open.
    quit.request([this] { log.push_back("end"); });
  }
  void answer(bool yes) {
    // Needs an open question, as front() on an empty vector is undefined. The callback is moved
    // out and erased before it runs, so a new question asked from inside it could not disturb the
    // one being called.
    auto answered = std::move(steps->questions.front());
    steps->questions.erase(steps->questions.begin());
    answered(yes);
  }
};

// With no work the log is just "end". With work, a refusal adds nothing after "ask", and the next
// request starts over with a second "ask".
TEST(QuitQuestion, AsksOnlyWhileWorkRunsAndEndsOnlyOnQuit) {
  {
    Fixture f;
    f.steps->running = false;
    f.request();
    EXPECT_EQ(f.log, (Actions{"end"})) << "no job: ends at once, unasked";
  }
  {
    Fixture f;
    f.request();
    EXPECT_EQ(f.log, (Actions{"ask"})) << "nothing happens before the answer";
    f.answer(false);
    EXPECT_EQ(f.log, (Actions{"ask"})) << "取消 leaves everything as it was";
    f.request();
    f.answer(true);
    EXPECT_EQ(f.log, (Actions{"ask", "ask", "cancel", "end"})) << "asked again; 退出 cancels before it ends";
  }
}

TEST(QuitQuestion, ARequestWhileTheQuestionIsOpenIsDropped) {
  Fixture f;
  f.request();
  f.request();
  f.steps->running = false;  // the work ends meanwhile: the open question still decides
  f.request();
  // Three requests, one question: neither the repeat nor the end of the work opens another or ends
  // the app.
  ASSERT_EQ(f.steps->questions.size(), 1u);
  f.answer(true);
  // A single "end" for three requests shows that the dropped ones are not kept for later.
  EXPECT_EQ(f.log, (Actions{"ask", "cancel", "end"}));
}

TEST(QuitQuestion, TheWindowStaysUntilTheAppEnds) {
  RecordingApp app;
  Actions log;
  auto steps = std::make_shared<FakeSteps>(log);
  QuitQuestion quit(steps);
  steps->running = false;
  // The listener returns false whether or not work runs: the window is not closed by the request
  // itself, only by the app's exit.
  EXPECT_FALSE(close_request_listener(app, quit));
  EXPECT_EQ(app.actions, Actions{"request_exit 0"});

  app.actions.clear();
  steps->running = true;
  EXPECT_FALSE(close_request_listener(app, quit));
  EXPECT_TRUE(app.actions.empty());
  // Answers the stored callback in place; only now does the exit request reach the app.
  steps->questions.front()(true);
  EXPECT_EQ(app.actions, Actions{"request_exit 0"});
}

// The tray's quit goes through the same question but ends with "exit_now 0", where closing the
// window ends with "request_exit 0".
TEST(QuitQuestion, TheTraysQuitEndsTheProcessAtOnceOnceLetGo) {
  RecordingApp app;
  Actions log;
  auto steps = std::make_shared<FakeSteps>(log);
  QuitQuestion quit(steps);
  menu_event_listener(app, "quit", quit);
  EXPECT_TRUE(app.actions.empty());
  steps->questions.front()(true);
  EXPECT_EQ(app.actions, Actions{"exit_now 0"});
}

// One queue serves the whole process, so tasks from earlier tests are still in it; the tests below
// first cancel whatever is left running.
data::TaskQueue& queue() { return data::task_queue(); }

// Dereferences the lookup unchecked, so `id` must be a task the queue still knows.
std::string status_of(const std::string& id) { return data::status_text(*queue().find_task_status(id)); }

TEST(QuitQuestion, TheAppsStepsAskOverTheWindowAndCancelRunningAndPausedTasks) {
  cancel_running_tasks();  // what earlier cases in this process left running
  RecordingApp app;
  QuitQuestion quit(app_quit_steps(app));
  bool ended = false;

  // Added but never started, so it stays pending through the whole test.
  const std::string waiting = queue().add_task(data::TaskType::AiAnalysis{"文案", "v1"});
  quit.request([&] { ended = true; });
  EXPECT_TRUE(ended) << "a task that only waits is no running work";
  EXPECT_TRUE(app.actions.empty());

  const std::string running = queue().add_task(data::TaskType::LinkParsing{{"https://v.zaliqo.com/a"}});
  ASSERT_TRUE(queue().start_task(running));
  const std::string paused = queue().add_task(data::TaskType::LinkParsing{{"https://v.zaliqo.com/b"}});
  // The task is taken into the current place first and paused from there, which leaves one running
  // and one paused task for the question to cover.
  ASSERT_TRUE(queue().take_task_into_current(paused));
  ASSERT_TRUE(queue().pause_task_by_id(paused));

  ended = false;
  quit.request([&] { ended = true; });
  EXPECT_EQ(app.actions, Actions{"ask main Pelmora: 有任务正在进行，确定退出吗？ [取消|退出]"});
  app.answer(false);
  EXPECT_FALSE(ended);
  // After the refusal both tasks keep their states, so asking alone must change nothing in the
  // queue.
  EXPECT_EQ(status_of(running), "running");
  EXPECT_EQ(status_of(paused), "paused");

  quit.request([&] { ended = true; });
  app.answer(true);
  EXPECT_TRUE(ended);
  EXPECT_EQ(status_of(running), "cancelled");
  EXPECT_EQ(status_of(paused), "cancelled");
  // Quitting cancels running and paused tasks only; a waiting one is left pending.
  EXPECT_EQ(status_of(waiting), "pending");
  EXPECT_EQ(queue().queue_stats().running, 0u);
}

TEST(QuitQuestion, QuitStopsAJobUnderWayBeforeTheAppEnds) {
  // A batch parse whose request to the local service only a cancel can end.
  testing::HeldLinkParse held(testing::loopback_data_services());
  auto& local = held.local;
  cancel_running_tasks();

  // The call does not return until the job ends, so it needs its own thread while this one asks to
  // quit.
  auto running = std::async(std::launch::async, [&] {
    return testing::invoke_command("parse_zaliqo_links_batch",
                                   Json{{"links", {held.share_link(1)}}});
  });
  // The request reaching the local service proves the job is under way, so there is a current task
  // to take the id from on the next line.
  ASSERT_TRUE(testing::eventually([&] { return local.requests().size() == 1; }));
  const std::string id = queue().peek_current_task()->id;

  RecordingApp app;
  QuitQuestion quit(app_quit_steps(app));
  // The job has stopped once the registry lets it go; its call answers right after.
  bool job_over_at_end = false;
  // Samples the state at the moment the app would end. Checking after answer() instead could pass
  // even if the job stopped only later.
  quit.request([&] { job_over_at_end = !job_registry().any_running() && status_of(id) == "cancelled"; });
  ASSERT_EQ(app.open_questions.size(), 1u);
  app.answer(true);

  EXPECT_TRUE(job_over_at_end) << "the app ended before the job stopped";
  // Waits for the parse call to return; a cancelled job must still answer its caller, with an
  // error.
  auto answer = running.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "任务已取消");
  EXPECT_EQ(status_of(id), "cancelled");
  // Polled, because the service may notice the closed connection a little after the call has
  // answered.
  EXPECT_TRUE(testing::eventually([&] { return local.open_connections() == 0; }));
}

}  // namespace
}  // namespace pelmora::commands
