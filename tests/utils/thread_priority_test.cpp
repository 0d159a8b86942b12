#include "utils/system/thread_priority.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "utils/system/process.hpp"

namespace pelmora {
namespace {

// A lowered thread's own threads and programs run at its niceness; the rest of the process does not.
TEST(ThreadPriority, ALoweredThreadPassesItsNicenessOnAndLeavesTheOthers) {
  const int before = this_thread_niceness();
  int lowered = -1, inner = -1;
  std::string child;
  std::thread([&] {
    lower_this_thread_priority(before + 5);
    lowered = this_thread_niceness();
    std::thread([&] { inner = this_thread_niceness(); }).join();
    // Field 19 of the child's own stat line ("sh" holds no space).
    auto run = run_process(ProcessSpec{"/bin/sh", {"-c", "cut -d' ' -f19 /proc/$$/stat"}, std::nullopt, {}});
    if (run) child = run->out;
    lower_this_thread_priority(before + 1);  // never raises it again
    EXPECT_EQ(this_thread_niceness(), before + 5);
  }).join();
  EXPECT_EQ(lowered, before + 5);
  EXPECT_EQ(inner, before + 5);
  EXPECT_EQ(child, std::to_string(before + 5) + "\n");
  EXPECT_EQ(this_thread_niceness(), before);
}

}  // namespace
}  // namespace pelmora
