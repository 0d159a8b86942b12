#pragma once
namespace pelmora::bench {

// A bare WebKitGTK window showing one trivial page and nothing else: the yardstick
// the start-up benchmark measures the app against. Prints "painted [timeOrigin,
// DOMContentLoaded, now]" (the page's clock) on standard output once the page has
// loaded and two frames were drawn, then runs until standard input closes.
// Returns the exit code.
int run_reference_window();

}  // namespace pelmora::bench
