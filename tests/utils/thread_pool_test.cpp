#include "utils/system/thread_pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/eventually.hpp"

namespace pelmora {
namespace {

// Waits (bounded) until the pool has `count` threads waiting for work.
bool wait_for_idle(const ThreadPool& pool, std::size_t count) {
  for (int i = 0; i < 100000 && pool.idle_count() != count; ++i) std::this_thread::yield();
  return pool.idle_count() == count;
}

// Two jobs posted back to back while one thread waits idle: the second must not
// queue behind the first (a long command would hold up every call after it).
TEST(ThreadPool, JobsPostedTogetherRunSideBySide) {
  for (int round = 0; round < 20; ++round) {
    ThreadPool pool("test-pool", 8);
    std::promise<void> warm;
    pool.post([&warm] { warm.set_value(); });
    warm.get_future().wait();
    ASSERT_TRUE(wait_for_idle(pool, 1));

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> second_ran;
    pool.post([released] { released.wait(); });
    pool.post([&second_ran] { second_ran.set_value(); });
    auto status = second_ran.get_future().wait_for(testing::kStateDeadline);
    release.set_value();
    ASSERT_EQ(status, std::future_status::ready) << "round " << round;
  }
}

TEST(ThreadPool, ExtraJobsWaitForAThreadAtTheLimit) {
  ThreadPool pool("test-pool", 1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> second_ran;
  auto second = second_ran.get_future();
  pool.post([released] { released.wait(); });
  pool.post([&second_ran] { second_ran.set_value(); });
  EXPECT_EQ(pool.thread_count(), 1u);
  release.set_value();
  second.wait();
  EXPECT_EQ(pool.thread_count(), 1u);
}

}  // namespace
}  // namespace pelmora
