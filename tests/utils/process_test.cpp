// Child processes: a run that a cancel ends, and the lifeline pipe whose write
// end only the starter holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "utils/system/process.hpp"

namespace pelmora {
namespace {

using namespace std::chrono_literals;

TEST(RunProcess, ACancelEndsTheChildAndSaysSo) {
  CancelFlag cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel.cancel();
  });
  // The child ignores SIGTERM, so only the SIGKILL that follows ends it.
  auto run = run_process(ProcessSpec{"/bin/sh", {"-c", "trap '' TERM; echo started; exec sleep 600"}, std::nullopt, {}},
                         &cancel);
  canceller.join();
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), kProcessCancelledText);

  CancelFlag never;
  auto whole = run_process(ProcessSpec{"/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, std::nullopt, {}}, &never);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->out, "out\n");
  EXPECT_EQ(whole->err, "err\n");
  EXPECT_EQ(whole->exit_code, 3);
}

TEST(SpawnWithLifeline, TheChildReadsTheEndOnceTheStarterClosesItsEnd) {
  auto child = spawn_with_lifeline(ProcessSpec{"/bin/sh", {"-c", "cat >/dev/null; echo ended"}, std::nullopt, {}});
  ASSERT_TRUE(child.ok()) << child.error();
  // Another child started meanwhile must not hold the write end open.
  auto other = spawn_child(ProcessSpec{"/bin/sleep", {"30"}, std::nullopt, {}}, false);
  ASSERT_TRUE(other.ok());
  ::close(child->lifeline_fd);
  auto end = reap_and_watch(child->pid);
  EXPECT_TRUE(end->wait_for(20s)) << "the child did not see the end of its input";
  char buffer[16] = {};
  EXPECT_EQ(::read(child->out_fd, buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer), "ended\n");
  ::close(child->out_fd);
  ::close(child->err_fd);
  ::kill(other->pid, SIGKILL);
  wait_child(other->pid);
}

}  // namespace
}  // namespace pelmora
