#pragma once
// Elapsed times as "3.25s", "1.5ms", "250µs" or "10ns": the largest unit in which
// the number is at least 1, up to nine decimals, no trailing zeros.
#include <chrono>
#include <string>

namespace pelmora {

std::string duration_text(std::chrono::nanoseconds elapsed);

}  // namespace pelmora
