#include "commands/quit_question.hpp"

#include "commands/task_queue.hpp"
#include "data/task_queue.hpp"
#include "utils/app_identity.hpp"

namespace pelmora::commands {
namespace {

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

  void cancel_work() override { cancel_running_tasks(); }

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
