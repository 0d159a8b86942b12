// Child processes: a run that a cancel ends, and the lifeline pipe whose write
// end only the starter holds.
#include "utils/system/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace pelmora {
namespace {

using namespace std::chrono_literals;

TEST(RunProcess, ACancelEndsTheChildAndSaysSo) {
  CancelFlag cancel;
  std::thread canceller([&] {
    // The delay gives the shell time to set its trap and turn into sleep. An ignored signal stays
    // ignored across exec, so sleep ignores SIGTERM as well.
    std::this_thread::sleep_for(200ms);
    cancel.cancel();
  });
  // The child ignores SIGTERM, so only the SIGKILL that follows ends it.
  auto run = run_process(ProcessSpec{"/bin/sh", {"-c", "trap '' TERM; echo started; exec sleep 600"}, std::nullopt, {}},
                         &cancel);
  // The join comes before the assertions: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the whole program.
  canceller.join();
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), kProcessCancelledText);

  CancelFlag never;
  auto whole = run_process(ProcessSpec{"/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, std::nullopt, {}}, &never);
  // A child that exits with 3 is still a successful run; its code is part of the answer and not an
  // error.
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->out, "out\n");
  EXPECT_EQ(whole->err, "err\n");
  EXPECT_EQ(whole->exit_code, 3);
}

// A data limit starts the child another way (fork and exec): it must see the same
// program, arguments, environment and folder, and fail to start the same way.
TEST(RunProcess, ADataLimitedChildStartsAsAnyOther) {
  const ProcessLimits limited{256ull << 20, std::nullopt, std::nullopt};
  // The bare name "sh" has to be found through the search path. The shell takes the second "sh" as
  // $0, which makes "argument" its $1.
  const ProcessSpec spec{
      "sh", {"-c", "pwd; echo \"$PELMORA_PROBE\" \"$1\"", "sh", "argument"}, "/tmp", {{"PELMORA_PROBE", "seen"}}};
  auto plain = run_process(spec);
  auto bounded = run_process(spec, nullptr, limited);
  ASSERT_TRUE(plain.ok() && bounded.ok());
  EXPECT_EQ(bounded->out, "/tmp\nseen argument\n");
  EXPECT_EQ(bounded->out, plain->out);

  // Three ways to fail: a name not on the search path, a path that does not exist, and a file that
  // is there but not executable.
  for (const char* program : {"no-such-program-anywhere", "/nonexistent/tool", "/etc/hostname"}) {
    auto without = run_process(ProcessSpec{program, {}, std::nullopt, {}});
    auto with = run_process(ProcessSpec{program, {}, std::nullopt, {}}, nullptr, limited);
    ASSERT_FALSE(without.ok() || with.ok()) << program;
    EXPECT_EQ(with.error(), without.error()) << program;
  }
}

TEST(RunProcess, LimitsEndOrBoundTheChild) {
  using namespace std::chrono_literals;
  // 512 MiB lies between the two data limits used below, 256 MiB and 1 GiB. When the allocation
  // fails, Python exits with 1, so the run itself still succeeds.
  const std::string allocate = "import sys; b = bytearray(512 << 20); print('allocated')";
  struct Case {
    const char* what;
    ProcessSpec spec;
    ProcessLimits limits;
    std::optional<std::string> error;  // none: the run answers, as `exit_code` and `out` say
    int exit_code;
    std::string out;
  };
  // The limits are, in order, bytes of data, working time and bytes of output. With a time limit
  // of 1 s, sleep 2 finishes because a wait may last ten times as long, while sleep 600 is ended.
  // Closing the output must not escape that: a starter that watched only the pipes would see them
  // end and then wait on. In the last case "done" and its line break are 5 bytes, within the 16
  // allowed.
  const Case cases[] = {
      {"memory beyond the data limit fails inside the child",
       {"python3", {"-c", allocate}, std::nullopt, {}},
       {256ull << 20, std::nullopt, std::nullopt},
       std::nullopt,
       1,
       ""},
      {"memory within the data limit",
       {"python3", {"-c", allocate}, std::nullopt, {}},
       {1ull << 30, std::nullopt, std::nullopt},
       std::nullopt,
       0,
       "allocated\n"},
      {"work past the limit",
       {"sh", {"-c", "while :; do :; done"}, std::nullopt, {}},
       {std::nullopt, 1s, std::nullopt},
       process_time_limit_text(1s),
       0,
       ""},
      // Waiting is not work: only a wait ten times the limit ends the child.
      {"a wait past the limit but within ten times it",
       {"sh", {"-c", "sleep 2; echo woke"}, std::nullopt, {}},
       {std::nullopt, 1s, std::nullopt},
       std::nullopt,
       0,
       "woke\n"},
      {"a wait past ten times the limit",
       {"sleep", {"600"}, std::nullopt, {}},
       {std::nullopt, 1s, std::nullopt},
       process_time_limit_text(1s),
       0,
       ""},
      {"a wait past ten times the limit with the output closed",
       {"sh", {"-c", "exec >&- 2>&-; exec sleep 600"}, std::nullopt, {}},
       {std::nullopt, 1s, std::nullopt},
       process_time_limit_text(1s),
       0,
       ""},
      {"output past the limit",
       {"yes", {}, std::nullopt, {}},
       {std::nullopt, std::nullopt, 1u << 20},
       process_output_limit_text(1u << 20),
       0,
       ""},
      {"within every limit", {"echo", {"done"}, std::nullopt, {}}, {64ull << 20, 60s, 16}, std::nullopt, 0, "done\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = run_process(c.spec, nullptr, c.limits);
    // A run ended by a limit gives only an error text, so the exit code and output in those cases
    // are placeholders that are not compared.
    if (c.error) {
      ASSERT_FALSE(run.ok());
      EXPECT_EQ(run.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_code, c.exit_code) << run->err;
    EXPECT_EQ(run->out, c.out);
  }
  EXPECT_EQ(process_time_limit_text(30s), "程序运行超过 30 秒的上限");
  EXPECT_EQ(process_output_limit_text(4u << 20), "程序输出大于 4 MiB 的上限");
}

TEST(SpawnWithLifeline, TheChildReadsTheEndOnceTheStarterClosesItsEnd) {
  // cat returns only when no process holds the write end any more, so "ended" appears only after
  // that.
  auto child = spawn_with_lifeline(ProcessSpec{"/bin/sh", {"-c", "cat >/dev/null; echo ended"}, std::nullopt, {}});
  ASSERT_TRUE(child.ok()) << child.error();
  // Another child started meanwhile must not hold the write end open.
  auto other = spawn_child(ProcessSpec{"/bin/sleep", {"30"}, std::nullopt, {}}, false);
  ASSERT_TRUE(other.ok());
  ::close(child->lifeline_fd);
  // The other child sleeps 30 s, longer than this wait of 20 s. Had it inherited the write end,
  // cat would still be reading and the wait would fail.
  auto end = reap_and_watch(child->pid);
  EXPECT_TRUE(end->wait_for(20s)) << "the child did not see the end of its input";
  char buffer[16] = {};
  // What the child wrote stays in the pipe after its end. The text is 6 bytes, and the zeroed
  // buffer keeps it terminated.
  EXPECT_EQ(::read(child->out_fd, buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer), "ended\n");
  ::close(child->out_fd);
  ::close(child->err_fd);
  ::kill(other->pid, SIGKILL);
  // A killed child remains a zombie until it is waited for.
  wait_child(other->pid);
}

}  // namespace
}  // namespace pelmora
