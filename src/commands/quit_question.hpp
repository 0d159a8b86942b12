#pragma once
// Quitting while work runs: closing the window and the tray's 退出 ask first,
// and the jobs are cancelled before the app ends.
#include <functional>
#include <memory>

#include "ipc/app_handle.hpp"
#include "platform/question.hpp"

namespace pelmora::commands {

inline constexpr const char* kQuitQuestionText = "有任务正在进行，确定退出吗？";
inline constexpr const char* kQuitButton = "退出";
inline constexpr const char* kStayButton = "取消";

// What quitting needs of the running app; tests give their own.
class QuitSteps {
 public:
  virtual ~QuitSteps() = default;
  // Whether a queue task is running or paused.
  virtual bool work_running() = 0;
  // Asks the quit question; `answered(true)` for "退出".
  virtual void ask(platform::QuestionAnswered answered) = 0;
  // Cancels the jobs of the running and paused tasks; answers once they have
  // stopped, or after a short while.
  virtual void cancel_work() = 0;
};

// The running app's steps: the process-wide task queue, the question in a dialog
// over the main window, and the cancel of every job under way (job_registry.hpp)
// and of any other running task the way `cancel_task` does it.
std::shared_ptr<QuitSteps> app_quit_steps(ipc::AppHandle& app);

class QuitQuestion {
 public:
  explicit QuitQuestion(std::shared_ptr<QuitSteps> steps);

  // With no job running, ends the app through `end` at once. Otherwise asks
  // first: "退出" cancels the jobs, then ends; "取消" leaves everything as it was.
  // While the question is open, a further request is dropped. On the main loop.
  void request(std::function<void()> end);

 private:
  std::shared_ptr<QuitSteps> steps_;
  std::shared_ptr<bool> asking_ = std::make_shared<bool>(false);
};

}  // namespace pelmora::commands
