#pragma once
// Background work that must not slow what the user waits for: Linux keeps the
// scheduling niceness per thread, and the threads and processes a thread starts
// inherit it.
namespace pelmora {

// The niceness background work runs at (the `nice` program's default).
inline constexpr int kBackgroundNiceness = 10;

// Lowers the calling thread's priority to `niceness` (a higher one is kept). It
// cannot be raised again: call it on a thread of the work's own.
void lower_this_thread_priority(int niceness = kBackgroundNiceness);

// The calling thread's niceness.
int this_thread_niceness();

}  // namespace pelmora
