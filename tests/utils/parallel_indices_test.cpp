/*
 * Checks that run_for_each_index runs its job once per index and that a job's exception reaches
 * the caller.
 */
#include "utils/system/parallel_indices.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace pelmora {
namespace {

TEST(ParallelIndices, EveryIndexRunsOnceWhateverTheThreadLimit) {
  for (std::size_t count : {0u, 1u, 7u, 100u}) {
    // Zero threads must still do the work, and 64 exceeds most of the counts.
    for (std::size_t threads : {0u, 1u, 3u, 64u}) {
      std::vector<std::atomic<int>> runs(count);
      // at() throws for an index beyond the count, which a plain subscript would let pass.
      run_for_each_index(count, threads, [&](std::size_t i) { ++runs.at(i); });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << count << " " << threads << " " << i;
    }
  }
}

TEST(ParallelIndices, AJobsExceptionReachesTheCallerAfterTheOthersEnded) {
  std::atomic<int> running{0};
  auto run = [&] {
    run_for_each_index(20, 4, [&](std::size_t i) {
      ++running;
      if (i == 5) {
        // Nothing after the throw runs, so the job counts itself out first.
        --running;
        throw std::runtime_error("job 5 failed");
      }
      --running;
    });
  };
  EXPECT_THROW(run(), std::runtime_error);
  EXPECT_EQ(running, 0);  // no job still runs once the caller has the exception
}

TEST(ParallelIndices, UsableProcessorsIsAtLeastOne) { EXPECT_GE(usable_processors(), 1u); }

}  // namespace
}  // namespace pelmora
