#pragma once
// This process's memory as the kernel counts it, for benchmarks that print it.
#include <fstream>
#include <string>

namespace pelmora::bench {

// A /proc/self/status field in KiB ("VmHWM", "VmRSS"); -1 when it is missing.
inline long status_kib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Starts the peak (VmHWM) afresh at the current resident size (Linux: clear_refs 5).
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace pelmora::bench
