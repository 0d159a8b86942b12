#include "commands/quit_question.hpp"

#include <chrono>
#include <thread>

#include "commands/job_registry.hpp"
#include "commands/task_queue.hpp"
#include "data/task_queue.hpp"
#include "utils/system/app_identity.hpp"

namespace pelmora::commands {
namespace {

using namespace std::chrono_literals;

// A cancelled job stops at its next step, within a second, and cleans up after
// itself; the app waits that long and a little longer at most before it ends.
constexpr auto kJobsStopWithin = 2s;

class AppQuitSteps : public QuitSteps {
 public:
  explicit AppQuitSteps(ipc::AppHandle& app) : app_(app) {}

  bool work_running() override { return data::task_queue().queue_stats().running > 0; }

  void ask(platform::QuestionAnswered answered) override {
    platform::Question question;
    question.kind = "warning";
    question.title = kProductName;
    question.message = kQuitQuestionText;
    question.no_label = kStayButton;
    question.yes_label = kQuitButton;
    app_.ask(kMainWindowLabel, question, std::move(answered));
  }

  void cancel_work() override {
    job_registry().cancel_all();
    cancel_running_tasks();  // tasks recorded as running with no job of the lane behind them
    const auto until = std::chrono::steady_clock::now() + kJobsStopWithin;
    while (job_registry().any_running() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  }

 private:
  ipc::AppHandle& app_;
};

}  // namespace

std::shared_ptr<QuitSteps> app_quit_steps(ipc::AppHandle& app) { return std::make_shared<AppQuitSteps>(app); }

QuitQuestion::QuitQuestion(std::shared_ptr<QuitSteps> steps) : steps_(std::move(steps)) {}

void QuitQuestion::request(std::function<void()> end) {
  if (*asking_) return;
  if (!steps_->work_running()) return end();
  *asking_ = true;
  steps_->ask([steps = steps_, asking = asking_, end = std::move(end)](bool quit) {
    *asking = false;
    if (!quit) return;
    steps->cancel_work();
    end();
  });
}

}  // namespace pelmora::commands
