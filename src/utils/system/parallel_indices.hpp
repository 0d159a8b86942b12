#pragma once
// Independent jobs over the indices 0 … count - 1, run side by side on a bounded
// number of threads.
#include <cstddef>
#include <functional>

namespace pelmora {

// The processors this process may run on (its CPU affinity), at least 1.
std::size_t usable_processors();

// Runs job(i) once for every i below `count`, on at most `max_threads` threads:
// the calling one and threads of its own, all ended before it returns. An
// exception from a job is thrown again here once every job has ended; the
// indices not yet started by then are skipped.
void run_for_each_index(std::size_t count, std::size_t max_threads, const std::function<void(std::size_t)>& job);

}  // namespace pelmora
